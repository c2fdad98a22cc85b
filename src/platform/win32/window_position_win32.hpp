// The window drag's system calls on Windows, callable from any thread.
#pragma once

#include <windows.h>

#include <expected>
#include <string>

#include "platform/window_handle.hpp"

namespace velmoria::platform::win32 {

// The window drag's calls on a top-level window, for the Windows window's
// WindowHandle: each may be made from any thread.

// GetCursorPos.
std::expected<ScreenPoint, std::string> cursor_position();

// Whether the primary mouse button is held now, wherever the pointer is
// (GetAsyncKeyState, the system's state rather than this thread's queue). With
// the buttons swapped for a left hand the primary one is the physical right.
bool primary_button_down();

// The window's top-left corner (GetWindowRect).
std::expected<ScreenPoint, std::string> window_position(HWND window);

// Moves the window, keeping its size, stacking and activation:
// SetWindowPos with SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE (0x15).
std::expected<void, std::string> move_window(HWND window, ScreenPoint top_left);
inline constexpr UINT move_window_flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
static_assert(move_window_flags == 0x15);

// The system's own move loop from a press that is still held: the capture the
// page's press took is released and the window told the caption was pressed.
// Must be called on the window's thread.
std::expected<void, std::string> begin_system_move(HWND window);

}  // namespace velmoria::platform::win32
