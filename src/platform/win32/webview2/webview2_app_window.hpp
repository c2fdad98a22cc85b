#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app_window.hpp"
#include "platform/win32/webview2/page_origin_win32.hpp"
#include "platform/win32/webview2/webview2_runtime.hpp"

namespace velmoria::platform::win32::webview2 {

inline constexpr wchar_t window_class_name[] = L"VelmoriaLauncherWindow";

// The frameless window with its WebView2 web view, created through `runtime`.
// When the loader or the web view runtime is missing, shows the runtime's
// error box saying what is missing and where to get it, then ends the process
// with exit code 1 (through `runtime`; the error is returned when that
// returns). Called on the main thread, which must not be in a
// multi-threaded COM apartment.
std::expected<std::unique_ptr<AppWindow>, std::string> create_webview2_app_window(
    AppWindowConfig config, AssetResolver assets, PageCallHandler calls, WebView2Runtime runtime);

}  // namespace velmoria::platform::win32::webview2
