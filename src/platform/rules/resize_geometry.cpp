// The window's rectangle while a resize follows the pointer.
#include "platform/rules/resize_geometry.hpp"

#include <algorithm>
#include <utility>

namespace velmoria::platform {
namespace {

// One axis: the near side is left or top, the far side right or bottom.
void resize_axis(std::int32_t& origin, std::int32_t& length, bool near, bool far,
                 std::int32_t moved, std::int32_t minimum) {
  // When both sides are set, the near side below works from the length already changed here.
  if (far)
    length = std::max(minimum, length + moved);
  if (near) {
    // The far edge is taken before the length changes. With origin 100, length 400, minimum 200
    // and a move of 350, the edge is 500, the length stops at 200 and the origin becomes 300, so
    // the window does not slide along once it is at its minimum.
    const std::int32_t far_edge = origin + length;
    length = std::max(minimum, length - moved);
    origin = far_edge - length;  // the far edge stays where it was
  }
}

}  // namespace

ScreenRect resized_window(const ScreenRect& start, ResizeSides sides, ScreenPoint moved,
                          std::int32_t min_width, std::int32_t min_height) {
  ScreenRect rect = start;
  resize_axis(rect.x, rect.width, sides.left, sides.right, moved.x, min_width);
  resize_axis(rect.y, rect.height, sides.top, sides.bottom, moved.y, min_height);
  return rect;
}

ScreenRect first_window_place(const ScreenRect& work_area, std::int32_t width, std::int32_t height,
                              std::int32_t min_width, std::int32_t min_height) {
  std::int64_t fitted_width = width;
  std::int64_t fitted_height = height;
  // Both sizes must be positive because each serves as a divisor below.
  if (width > 0 && height > 0 && (width > work_area.width || height > work_area.height)) {
    // The smaller of the two ratios, in whole pixels rounded to the nearest.
    const bool width_limits = static_cast<std::int64_t>(work_area.width) * height <=
                              static_cast<std::int64_t>(work_area.height) * width;
    // The ratios are compared by cross-multiplying, without fractions. For 2000 x 1000 in an area
    // of 1000 x 800, 1000 * 1000 is below 800 * 2000, so the width limits and the result is 1000 x
    // 500.
    if (width_limits) {
      fitted_width = work_area.width;
      fitted_height = (static_cast<std::int64_t>(height) * work_area.width + width / 2) / width;
    } else {
      fitted_height = work_area.height;
      fitted_width = (static_cast<std::int64_t>(width) * work_area.height + height / 2) / height;
    }
  }
  // The minimum is itself capped by the room: a minimum of 900 in an area 800 wide asks for no
  // more than 800.
  const auto at_least = [](std::int64_t size, std::int32_t minimum, std::int32_t room) {
    return std::max<std::int64_t>(size, std::min(minimum, room));
  };
  const auto placed_width =
      static_cast<std::int32_t>(at_least(fitted_width, min_width, work_area.width));
  const auto placed_height =
      static_cast<std::int32_t>(at_least(fitted_height, min_height, work_area.height));
  // A negative remainder counts as 0, which keeps the top-left corner inside the area.
  return {work_area.x + std::max(0, (work_area.width - placed_width) / 2),
          work_area.y + std::max(0, (work_area.height - placed_height) / 2), placed_width,
          placed_height};
}

MaximizedPlace maximized_place(const ScreenRect& monitor, const ScreenRect& work_area) {
  // Both rectangles share one coordinate space, so a work area starting at x 1920 on a monitor at
  // x 1920 gives offset 0.
  return {{work_area.x - monitor.x, work_area.y - monitor.y}, work_area.width, work_area.height};
}

ScreenRect dialog_size_limit(const ScreenRect& work_area, std::int32_t frame_margin) {
  // A negative margin would make the limit larger than the work area.
  const std::int32_t margin = std::max<std::int32_t>(0, frame_margin);
  return {work_area.x + margin, work_area.y + margin,
          std::max<std::int32_t>(1, work_area.width - 2 * margin),
          std::max<std::int32_t>(1, work_area.height - 2 * margin)};
}

ScreenRect OwnMaximize::maximize(const ScreenRect& current, const ScreenRect& work_area) {
  // On a second call `current` may already be the maximized rectangle, so the place saved first is
  // kept.
  if (!restore_to_)
    restore_to_ = current;
  return work_area;
}

std::optional<ScreenRect> OwnMaximize::restore() {
  // Taking the place out also makes active() false, so the next maximize saves a new one.
  return std::exchange(restore_to_, std::nullopt);
}

}  // namespace velmoria::platform
