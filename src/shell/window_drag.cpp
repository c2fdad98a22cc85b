// The window drag loop and the guarded thread that runs it.
#include "shell/window_drag.hpp"

#include <thread>

#include "diagnostics/panic.hpp"

namespace velmoria::shell {

void run_window_drag(const WindowDragCalls& calls) {
  const auto cursor = calls.cursor_position();
  const auto window = calls.window_top_left();
  if (!cursor || !window)
    return;
  // The grab point stays where it was on the window as the cursor moves.
  const std::int32_t offset_x = window->x - cursor->x;
  const std::int32_t offset_y = window->y - cursor->y;
  while (calls.left_button_down()) {
    if (const auto now = calls.cursor_position()) {
      calls.move_window(now->x + offset_x, now->y + offset_y);
    }
    calls.sleep(window_drag_step);
  }
}

WindowDragCalls window_drag_calls(std::shared_ptr<platform::WindowHandle> window) {
  auto optional = [](auto answer) -> std::optional<ScreenPoint> {
    if (!answer)
      return std::nullopt;
    return *answer;
  };
  return {
      [window, optional] { return optional(window->pointer_position()); },
      [window, optional] { return optional(window->position()); },
      [window] { return window->primary_button_down().value_or(false); },
      [window](std::int32_t x, std::int32_t y) {
        (void)window->move_to({x, y});
      },
      [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); },
  };
}

void start_window_drag(std::shared_ptr<platform::WindowHandle> window) {
  if (!window->has_screen_positions()) {
    (void)window->begin_drag();
    return;
  }
  diagnostics::start_guarded_thread("window drag", [calls = window_drag_calls(window)] {
    run_window_drag(calls);
  }).detach();
}

}  // namespace velmoria::shell
