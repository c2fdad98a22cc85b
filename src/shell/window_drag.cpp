#include "shell/window_drag.hpp"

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

}  // namespace velmoria::shell
