// The Win32 window as the launcher's thread-safe window handle.
#pragma once

#include <memory>

#include "platform/win32/webview2/shell_state_win32.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::platform::win32::webview2 {

std::shared_ptr<WindowHandle> make_window_handle(std::shared_ptr<ShellState> state);

}  // namespace velmoria::platform::win32::webview2
