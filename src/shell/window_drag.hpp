// The window drag: a thread moving the window after the cursor while the button is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "diagnostics/process_effects.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::shell {

// The window drag: a thread that follows the cursor while the left button is
// held, moving the window in steps of 8 ms. Its calls are supplied as
// functions: the window handle's on Linux (X11) and the Win32 ones on Windows;
// of the process effects it uses the sleep between steps.
using platform::ScreenPoint;

struct WindowDragEffects : diagnostics::ProcessEffects {
  std::function<std::optional<ScreenPoint>()> cursor_position;  // GetCursorPos
  std::function<std::optional<ScreenPoint>()> window_top_left;  // GetWindowRect
  std::function<bool()> left_button_down;                       // GetAsyncKeyState(VK_LBUTTON) < 0
  // SetWindowPos(handle, no insert-after, x, y, 0, 0, window_drag_move_flags)
  std::function<void(std::int32_t x, std::int32_t y)> move_window;
};

// SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE
inline constexpr std::uint32_t window_drag_move_flags = 0x15;
inline constexpr std::chrono::milliseconds window_drag_step{8};

// Runs until the button is up; returns at once when a start position is unknown.
void run_window_drag(const WindowDragEffects& effects);

// The loop's calls answered by a window handle (each on the main thread), and
// the real process effects.
WindowDragEffects window_drag_effects(std::shared_ptr<platform::WindowHandle> window);

// Drags the window with the primary button that is held now: the loop above on
// a detached thread where the window can move itself, the display server's own
// move where it cannot. A button that is already up moves nothing.
void start_window_drag(std::shared_ptr<platform::WindowHandle> window);

}  // namespace velmoria::shell
