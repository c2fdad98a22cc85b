#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmoria::shell {

// The Windows form of the window drag: a thread that follows the cursor while
// the left button is held, moving the window in steps of 8 ms. The Linux shell
// hands the drag to the window manager instead (WindowHandle::begin_drag); this
// loop is what the Windows layer runs, with its calls supplied as functions.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct WindowDragCalls {
  std::function<std::optional<ScreenPoint>()> cursor_position;  // GetCursorPos
  std::function<std::optional<ScreenPoint>()> window_top_left;  // GetWindowRect
  std::function<bool()> left_button_down;                       // GetAsyncKeyState(VK_LBUTTON) < 0
  // SetWindowPos(handle, no insert-after, x, y, 0, 0, window_drag_move_flags)
  std::function<void(std::int32_t x, std::int32_t y)> move_window;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE
inline constexpr std::uint32_t window_drag_move_flags = 0x15;
inline constexpr std::chrono::milliseconds window_drag_step{8};

// Runs until the button is up; returns at once when a start position is unknown.
void run_window_drag(const WindowDragCalls& calls);

}  // namespace velmoria::shell
