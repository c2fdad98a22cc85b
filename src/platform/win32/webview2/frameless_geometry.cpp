// The frameless window's hit test areas, DPI scaling and centring.
#include "platform/win32/webview2/frameless_geometry.hpp"

#include <algorithm>

namespace velmoria::platform::win32::webview2 {

WindowArea window_area_at(const ScreenRect& window, ScreenPoint point, int border, int corner) {
  // Relative to the window, so negative screen coordinates work: a window at -1920 and a point at
  // -1918 give x = 2.
  const std::int32_t x = point.x - window.x;
  const std::int32_t y = point.y - window.y;
  if (x < 0 || y < 0 || x >= window.width || y >= window.height)
    return WindowArea::page;
  const bool left = x < border;
  const bool right = x >= window.width - border;
  const bool top = y < border;
  const bool bottom = y >= window.height - border;
  if (!left && !right && !top && !bottom)
    return WindowArea::page;
  // On the band, near a corner along either edge: the corner.
  const bool near_left = x < corner;
  const bool near_right = x >= window.width - corner;
  const bool near_top = y < corner;
  const bool near_bottom = y >= window.height - corner;
  // Corners are tested before edges. With border 5 and corner 12, the point (8, 2) is on the top
  // band and within 12 of the left, so it is top_left; (20, 2) is top.
  if ((top || left) && near_top && near_left)
    return WindowArea::top_left;
  if ((top || right) && near_top && near_right)
    return WindowArea::top_right;
  if ((bottom || left) && near_bottom && near_left)
    return WindowArea::bottom_left;
  if ((bottom || right) && near_bottom && near_right)
    return WindowArea::bottom_right;
  if (left)
    return WindowArea::left;
  if (right)
    return WindowArea::right;
  if (top)
    return WindowArea::top;
  return WindowArea::bottom;
}

int physical_pixels(int logical, unsigned dpi) {
  // Rounded to the nearest pixel, as the system scales.
  const long long scaled = static_cast<long long>(logical) * dpi;
  // Half of 96 is added away from zero before the division truncates: 5 at 144 dpi is (720 + 48) /
  // 96 = 8, and -5 gives -8.
  return static_cast<int>((scaled + (scaled >= 0 ? 48 : -48)) / 96);
}

}  // namespace velmoria::platform::win32::webview2
