// Portable geometry of the frameless Windows window: resize band, DPI, centring.
#pragma once

#include <cstdint>

#include "platform/rules/resize_geometry.hpp"

namespace velmoria::platform::win32::webview2 {

// Where a point on the frameless window lies, as the window's hit test
// answers the system: on a resizing edge or corner, or on the page.
enum class WindowArea {
  page,
  left,
  right,
  top,
  bottom,
  top_left,
  top_right,
  bottom_left,
  bottom_right,
};

// The resizing band along the window's edges, 5 logical pixels deep, and the
// length along each edge, from a corner, that resizes diagonally (12).
inline constexpr int resize_border_logical = 5;
inline constexpr int resize_corner_logical = 12;

// The area under `point` (screen pixels) of a window at `window`. Outside the
// window and inside the band's inner edge is the page.
WindowArea window_area_at(const ScreenRect& window, ScreenPoint point, int border, int corner);

// Logical pixels at a monitor's dots per inch (96 is 100 %).
int physical_pixels(int logical, unsigned dpi);

}  // namespace velmoria::platform::win32::webview2
