// Also built into the Windows test program and run under Wine.
// The window's rectangle while a resize follows the pointer.
#include "platform/rules/resize_geometry.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmoria::platform {
namespace {

// Window rectangles are computed from plain numbers here, so no real window or monitor is needed.
// A ScreenRect reads as left, top, width and height, and a work area may begin at negative
// coordinates. Resizing, first placement, maximizing and dialog limits are tables with one call
// per row. The last test drives one OwnMaximize object through a sequence instead, because what
// restore returns depends on the maximize before it.
TEST(ResizeGeometry, TheHeldSidesFollowThePointerAndTheOthersStay) {
  // The right edge is at 100 + 980 = 1080 and the bottom at 50 + 710 = 760. Dragging the left side
  // 400 to the right would leave a width of 580, so the minimum of 840 applies and the left
  // becomes 1080 - 840 = 240. Without that second step the window would slide along once it
  // reached its minimum.
  const ScreenRect start{100, 50, 980, 710};
  const struct {
    const char* what;
    ResizeSides sides;
    // A distance from the start rectangle, not a pointer position. Movement along an axis whose
    // sides are not held is ignored: {120, 30} with only the right side held leaves the height at
    // 710.
    ScreenPoint moved;
    ScreenRect expected;
  } cases[] = {
      {"right wider", {.right = true}, {120, 30}, {100, 50, 1100, 710}},
      {"bottom taller", {.bottom = true}, {5, 40}, {100, 50, 980, 750}},
      {"left wider", {.left = true}, {-50, 0}, {50, 50, 1030, 710}},
      {"top shorter", {.top = true}, {0, 60}, {100, 110, 980, 650}},
      {"bottom-right corner", {.right = true, .bottom = true}, {-60, 40}, {100, 50, 920, 750}},
      {"top-left corner", {.left = true, .top = true}, {10, -20}, {110, 30, 970, 730}},
      {"nothing moved", {.right = true}, {0, 0}, start},
      // The minimum holds, and the opposite edge stays put.
      {"right below minimum", {.right = true}, {-400, 0}, {100, 50, 840, 710}},
      {"left below minimum", {.left = true}, {400, 0}, {240, 50, 840, 710}},
      {"top below minimum", {.top = true}, {0, 500}, {100, 220, 980, 540}},
      {"corner below both", {.left = true, .bottom = true}, {900, -900}, {240, 50, 840, 540}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resized_window(start, c.sides, c.moved, 840, 540), c.expected);
  }
}

// An oversized window shrinks by the tighter ratio: 1470 x 1065 in a height of 1032 becomes 1470 *
// 1032 / 1065, about 1424 wide, centred at (1920 - 1424) / 2 = 248. The minimum outranks the
// aspect, so 1715 x 1243 gets 1470 instead of about 1424. If the minimum itself does not fit, the
// work area is the answer.
TEST(ResizeGeometry, TheFirstPlaceFitsTheWorkAreaKeepingAspectAndMinimum) {
  // 980 x 710 logical pixels, minimum 840 x 540, at 100 %, 150 % and 175 %.
  const ScreenRect full_hd{0, 0, 1920, 1080};
  const ScreenRect above_taskbar{0, 0, 1920, 1032};
  const struct {
    const char* what;
    ScreenRect work;
    std::int32_t width, height, min_width, min_height;
    // Centring drops a half pixel, (1080 - 1065) / 2 = 7, while a scaled side rounds to the
    // nearest, 927.7 to 928. The work area's origin is added on top: 1920 + 422 = 2342.
    ScreenRect expected;
  } cases[] = {
      {"100 %, fits", above_taskbar, 980, 710, 840, 540, {470, 161, 980, 710}},
      {"150 %, fits the whole screen", full_hd, 1470, 1065, 1260, 810, {225, 7, 1470, 1065}},
      {"150 %, taller than the work area: aspect kept",
       above_taskbar,
       1470,
       1065,
       1260,
       810,
       {248, 0, 1424, 1032}},
      {"175 %, larger than the screen: the minimum width holds",
       above_taskbar,
       1715,
       1243,
       1470,
       945,
       {225, 0, 1470, 1032}},
      {"175 % on the whole screen", full_hd, 1715, 1243, 1470, 945, {215, 0, 1490, 1080}},
      {"too wide: the width limits", {0, 0, 1280, 1024}, 1715, 1243, 840, 540, {0, 48, 1280, 928}},
      {"the minimum does not fit either: the work area",
       {0, 0, 1024, 600},
       1715,
       1243,
       1470,
       945,
       {0, 0, 1024, 600}},
      {"a work area that does not start at 0",
       {-1920, 40, 1920, 1040},
       980,
       710,
       840,
       540,
       {-1450, 205, 980, 710}},
      {"a second monitor to the right",
       {1920, 0, 2560, 1400},
       1715,
       1243,
       1470,
       945,
       {2342, 78, 1715, 1243}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(first_window_place(c.work, c.width, c.height, c.min_width, c.min_height), c.expected);
  }
}

// The expected position is relative to the monitor, not the desktop: a work area at -312 on a
// monitor starting at -360 gives 48. Passing desktop coordinates would go unnoticed on a primary
// monitor at 0, 0, hence the secondary ones.
TEST(ResizeGeometry, AMaximizedWindowFillsItsMonitorsWorkArea) {
  const struct {
    const char* what;
    ScreenRect monitor, work;
    MaximizedPlace expected;
  } cases[] = {
      {"primary, taskbar below", {0, 0, 1920, 1080}, {0, 0, 1920, 1032}, {{0, 0}, 1920, 1032}},
      {"secondary larger, to the right, taskbar on top",
       {1920, -360, 3840, 2160},
       {1920, -312, 3840, 2112},
       {{0, 48}, 3840, 2112}},
      {"secondary to the left, taskbar on its left",
       {-2560, 0, 2560, 1440},
       {-2500, 0, 2500, 1440},
       {{60, 0}, 2500, 1440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(maximized_place(c.monitor, c.work), c.expected);
  }
}

// The margin is taken from both sides, so 1280 - 2 * 60 = 1160, and it also shifts the origin. For
// 100 x 40 the subtraction goes negative and each side is held at 1, with the origin still moved
// by the margin.
TEST(ResizeGeometry, ADialogKeepsRoomForAFrameInsideTheWorkArea) {
  const struct {
    const char* what;
    ScreenRect work_area;
    std::int32_t margin;
    ScreenRect expected;
  } cases[] = {
      {"an 800 px high screen", {0, 0, 1280, 800}, 60, {60, 60, 1160, 680}},
      {"a work area below a panel", {0, 32, 1920, 1048}, 60, {60, 92, 1800, 928}},
      {"a second monitor", {1920, 0, 1024, 768}, 24, {1944, 24, 976, 720}},
      {"no margin", {0, 0, 640, 480}, 0, {0, 0, 640, 480}},
      {"a negative margin counts as none", {0, 0, 640, 480}, -5, {0, 0, 640, 480}},
      // Never nothing, however small the area.
      {"an area smaller than the margins", {0, 0, 100, 40}, 60, {60, 60, 1, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dialog_size_limit(c.work_area, c.margin), c.expected) << c.what;
}

TEST(ResizeGeometry, AnOwnMaximizeFillsTheWorkAreaAndRestoresTheFirstPlace) {
  const ScreenRect work_area{0, 0, 1280, 800};
  const ScreenRect placed{150, 45, 980, 710};
  OwnMaximize own;
  EXPECT_FALSE(own.active());
  EXPECT_EQ(own.restore(), std::nullopt) << "nothing to restore before a maximize";

  // The return value is the rectangle the window should take now, while the placed one is kept for
  // restore.
  EXPECT_EQ(own.maximize(placed, work_area), work_area);
  EXPECT_TRUE(own.active());
  // Asked again while maximized (the window now fills the area): the place
  // to go back to stays the one before the first.
  EXPECT_EQ(own.maximize(work_area, work_area), work_area);
  // Had the repeated maximize overwritten the stored place, this would give the work area and the
  // window could not shrink back.
  EXPECT_EQ(own.restore(), placed);
  EXPECT_FALSE(own.active());
  EXPECT_EQ(own.restore(), std::nullopt) << "a restore happens once";

  // A later maximize on another monitor remembers the new place.
  const ScreenRect moved{1400, 100, 900, 600};
  // The same object is used again, which shows that a restore leaves it ready for another round.
  const ScreenRect second{1280, 0, 1920, 1050};
  EXPECT_EQ(own.maximize(moved, second), second);
  EXPECT_EQ(own.restore(), moved);
}

}  // namespace
}  // namespace velmoria::platform
