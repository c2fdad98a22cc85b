// The window drag loop and the guarded thread that runs it.
#include "shell/window_drag.hpp"

#include "diagnostics/panic.hpp"

namespace velmoria::shell {

void run_window_drag(const WindowDragEffects& effects) {
  const auto cursor = effects.cursor_position();
  const auto window = effects.window_top_left();
  if (!cursor || !window)
    return;
  // The grab point stays where it was on the window as the cursor moves.
  const std::int32_t offset_x = window->x - cursor->x;
  const std::int32_t offset_y = window->y - cursor->y;
  while (effects.left_button_down()) {
    if (const auto now = effects.cursor_position()) {
      effects.move_window(now->x + offset_x, now->y + offset_y);
    }
    effects.sleep(window_drag_step);
  }
}

WindowDragEffects window_drag_effects(std::shared_ptr<platform::WindowHandle> window) {
  auto optional = [](auto answer) -> std::optional<ScreenPoint> {
    if (!answer)
      return std::nullopt;
    return *answer;
  };
  auto effects = diagnostics::with_system_process_effects<WindowDragEffects>();
  effects.cursor_position = [window, optional] { return optional(window->pointer_position()); };
  effects.window_top_left = [window, optional] { return optional(window->position()); };
  effects.left_button_down = [window] { return window->primary_button_down().value_or(false); };
  effects.move_window = [window](std::int32_t x, std::int32_t y) { (void)window->move_to({x, y}); };
  return effects;
}

void start_window_drag(std::shared_ptr<platform::WindowHandle> window) {
  if (!window->has_screen_positions()) {
    (void)window->begin_drag();
    return;
  }
  diagnostics::start_guarded_thread("window drag", [effects = window_drag_effects(window)] {
    run_window_drag(effects);
  }).detach();
}

}  // namespace velmoria::shell
