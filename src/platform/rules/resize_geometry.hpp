// Portable resize geometry: where the window is after the pointer moved one of its sides.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window_handle.hpp"

namespace velmoria::platform {

struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const ScreenRect&) const = default;
};

// Which sides of the window a resize moves.
struct ResizeSides {
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;
};

// The window's place and size after the pointer has moved by `moved` since a
// resize began on `sides` of `start`: the sides held move with the pointer, the
// opposite ones stay, and the size never goes below `minimum`.
ScreenRect resized_window(const ScreenRect& start, ResizeSides sides, ScreenPoint moved,
                          std::int32_t min_width, std::int32_t min_height);

// The window's first place in a monitor's `work_area` (physical pixels): the
// size asked for, made smaller where it does not fit, keeping its aspect,
// but never below the minimum on an axis where the minimum itself fits; then
// centred, and kept inside the work area when larger than it.
ScreenRect first_window_place(const ScreenRect& work_area, std::int32_t width, std::int32_t height,
                              std::int32_t min_width, std::int32_t min_height);

// A window maximized on a monitor fills exactly its work area: given as the
// offset from the monitor's top-left corner and a size, which is the form the
// system's maximize limits take.
struct MaximizedPlace {
  ScreenPoint offset;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const MaximizedPlace&) const = default;
};
MaximizedPlace maximized_place(const ScreenRect& monitor, const ScreenRect& work_area);

// The largest a dialog may be within `work_area`: the area less `frame_margin`
// on every side, so that a window manager's frame round it stays on the
// screen too. Never below 1 x 1.
ScreenRect dialog_size_limit(const ScreenRect& work_area, std::int32_t frame_margin);

// A maximize the launcher does itself, where no window manager would answer
// one: the window fills the work area, and a restore puts it back where it
// was. A second maximize keeps the first place to go back to.
class OwnMaximize {
 public:
  bool active() const { return restore_to_.has_value(); }

  // Where the window goes: the whole work area.
  ScreenRect maximize(const ScreenRect& current, const ScreenRect& work_area);

  // Where the window goes back to, once; nothing when it was not maximized.
  std::optional<ScreenRect> restore();

 private:
  std::optional<ScreenRect> restore_to_;
};

}  // namespace velmoria::platform
