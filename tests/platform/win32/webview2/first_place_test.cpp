// The window's first place and its maximized place at the display's scale.
// tools/webview2/wine-window-tests.sh runs this suite again with the Wine
// prefix's LogPixels at 144 and 168 (150 % and 175 %) on its 1920 x 1080
// screen, naming the scale in VELMORIA_EXPECTED_DPI.
#include <cstdlib>
#include <string>

#include "platform/win32/webview2/frameless_geometry.hpp"
#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

class FirstWindowPlace : public ShellFixture {
 protected:
  void SetUp() override {
    // The launcher's manifest makes it per-monitor aware; the test program
    // says so itself, before it has any window.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    create(launcher_window_config());
  }

  static RECT work_area_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
  }
};

TEST_F(FirstWindowPlace, FitsTheWorkAreaAtTheMonitorsScaleAndMaximizesToIt) {
  const UINT dpi = GetDpiForWindow(hwnd());
  if (const char* expected = std::getenv("VELMORIA_EXPECTED_DPI")) {
    ASSERT_EQ(dpi, static_cast<UINT>(std::stoi(expected))) << "the prefix's scale is not in force";
  }
  const RECT work = work_area_of(hwnd());
  const int work_width = work.right - work.left;
  const int work_height = work.bottom - work.top;

  // 980 x 710 logical pixels (minimum 840 x 540) on a 1920-pixel-wide screen.
  struct Expected {
    UINT dpi;
    int work_height;
    int width, height;
  };
  const Expected table[] = {
      // Wine under Xvfb: no taskbar, the work area is the whole screen.
      {96, 1080, 980, 710},
      {144, 1080, 1470, 1065},  // fits as it is
      {168, 1080, 1490, 1080},  // 1715 x 1243 shrunk, aspect kept
      // Windows with a 48-pixel taskbar.
      {96, 1032, 980, 710},
      {144, 1032, 1424, 1032},  // 1470 x 1065 shrunk, aspect kept
      {168, 1032, 1470, 1032},  // 1715 x 1243 shrunk; the minimum width holds
  };
  const Expected* row = nullptr;
  for (const auto& candidate : table) {
    if (candidate.dpi == dpi && candidate.work_height == work_height && work_width == 1920)
      row = &candidate;
  }
  ASSERT_NE(row, nullptr) << "no expectation for " << dpi << " DPI on a " << work_width << " x "
                          << work_height << " work area";
  RECT rect{};
  GetWindowRect(hwnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, row->width);
  EXPECT_EQ(rect.bottom - rect.top, row->height);
  EXPECT_EQ(rect.left, work.left + (work_width - row->width) / 2);
  EXPECT_EQ(rect.top, work.top + (work_height - row->height) / 2);
  EXPECT_LE(rect.bottom, work.bottom) << "under the taskbar";

  ShowWindow(hwnd(), SW_MAXIMIZE);
  pump();
  GetWindowRect(hwnd(), &rect);
  EXPECT_EQ(rect.left, work.left);
  EXPECT_EQ(rect.top, work.top);
  EXPECT_EQ(rect.right, work.right);
  EXPECT_EQ(rect.bottom, work.bottom);
  ShowWindow(hwnd(), SW_RESTORE);
  pump();
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
