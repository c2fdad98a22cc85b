#include "platform/resize_geometry.hpp"

#include <algorithm>
#include <utility>

namespace velmoria::platform {
namespace {

// One axis: the near side is left or top, the far side right or bottom.
void resize_axis(std::int32_t& origin, std::int32_t& length, bool near, bool far,
                 std::int32_t moved, std::int32_t minimum) {
  if (far)
    length = std::max(minimum, length + moved);
  if (near) {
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

ScreenRect dialog_size_limit(const ScreenRect& work_area, std::int32_t frame_margin) {
  const std::int32_t margin = std::max<std::int32_t>(0, frame_margin);
  return {work_area.x + margin, work_area.y + margin,
          std::max<std::int32_t>(1, work_area.width - 2 * margin),
          std::max<std::int32_t>(1, work_area.height - 2 * margin)};
}

ScreenRect OwnMaximize::maximize(const ScreenRect& current, const ScreenRect& work_area) {
  if (!restore_to_)
    restore_to_ = current;
  return work_area;
}

std::optional<ScreenRect> OwnMaximize::restore() {
  return std::exchange(restore_to_, std::nullopt);
}

}  // namespace velmoria::platform
