// The window drag's Win32 calls and the message boxes on real windows. Wine
// runs them without a display of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/message_box.hpp"
#include "platform/win32/window_position_win32.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

using testing::win32::running_under_wine;

// Owns a popup window at (40, 30), 320 by 200, with no frame to change those numbers. The handle
// is null when none could be made. The destructor must run on the creating thread, because
// DestroyWindow refuses windows of other threads.
class TopLevelWindow {
 public:
  TopLevelWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VelmoriaTestWindow";
    // From the second object on this fails, because the class already exists in the process. The
    // result is ignored since CreateWindowExW finds the first registration.
    RegisterClassW(&window_class);
    handle_ = CreateWindowExW(0, L"VelmoriaTestWindow", L"Velmoria test", WS_POPUP, 40, 30, 320,
                              200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~TopLevelWindow() {
    if (handle_ != nullptr)
      DestroyWindow(handle_);
  }
  HWND get() const { return handle_; }

 private:
  HWND handle_ = nullptr;
};

// Wine without a display (no X server) makes no windows; run under xvfb-run.
bool windows_can_be_made() {
  TopLevelWindow probe;
  return probe.get() != nullptr;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in and must
// leave the test body itself.
#define SKIP_WITHOUT_DISPLAY() \
  if (!windows_can_be_made())  \
  GTEST_SKIP() << "no display to make windows on (run under xvfb-run)"

TEST(Win32WindowDrag, MovesTheWindowKeepingItsSize) {
  SKIP_WITHOUT_DISPLAY();
  TopLevelWindow window;
  ASSERT_NE(window.get(), nullptr);
  EXPECT_EQ(win32::window_position(window.get()).value(), (ScreenPoint{40, 30}));
  ASSERT_TRUE(win32::move_window(window.get(), {-15, 260}));
  EXPECT_EQ(win32::window_position(window.get()).value(), (ScreenPoint{-15, 260}));
  RECT rect{};
  GetWindowRect(window.get(), &rect);
  // The right and bottom edges lie just outside the window, so the moved one spans -15 to 305 and
  // 260 to 460.
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 200);
}

TEST(Win32WindowDrag, ReadsThePointerAndTheButtonFromTheSystem) {
  SKIP_WITHOUT_DISPLAY();
  ASSERT_TRUE(SetCursorPos(111, 222));
  EXPECT_EQ(win32::cursor_position().value(), (ScreenPoint{111, 222}));
  EXPECT_FALSE(win32::primary_button_down());
}

TEST(Win32WindowDrag, AGoneWindowIsAnError) {
  // Keeps the handle's value past the window's destruction. No display check is needed: without a
  // display the handle is null, and the three calls must fail for that as well.
  HWND gone = nullptr;
  {
    TopLevelWindow window;
    gone = window.get();
  }
  EXPECT_FALSE(win32::window_position(gone));
  EXPECT_FALSE(win32::move_window(gone, {0, 0}));
  EXPECT_FALSE(win32::begin_system_move(gone));
}

struct SeenBox {
  std::wstring text;
  bool topmost = false;
  bool found = false;
};

// Finds the box by its caption, reads it and presses OK.
std::thread close_box_when_shown(const wchar_t* caption, SeenBox& seen) {
  // The box blocks the thread that shows it, so the closer has to start first, on a thread of its
  // own. It holds `caption` as a pointer and `seen` by reference; both must last until the join,
  // and `seen` may be read only after it. The loop gives up after 500 tries of 20 ms, about ten
  // seconds, and leaves `found` false.
  return std::thread([caption, &seen] {
    for (int i = 0; i < 500; ++i) {
      // Read once it shows: its text and stacking are set while it initialises.
      if (HWND box = FindWindowW(nullptr, caption); box != nullptr && IsWindowVisible(box)) {
        wchar_t text[2048] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 2048);
        seen.text = text;
        seen.topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        seen.found = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  });
}

TEST(Win32MessageBox, TheWarningBoxShowsUnicodeTextAboveEveryWindow) {
  SKIP_WITHOUT_DISPLAY();
  SeenBox seen;
  auto closer = close_box_when_shown(L"Velmoria Launcher - RTSS / MSI Afterburner", seen);
  // The UTF-8 bytes E2 80 94 and C3 A4 must arrive as U+2014 and U+00E4. The escape before "gain"
  // ends there because g is no hex digit.
  show_warning_box("Velmoria Launcher - RTSS / MSI Afterburner",
                   "Close RTSS \xE2\x80\x94 then open the launcher \xC3\xA4gain.\n\nSecond line");
  closer.join();
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, L"Close RTSS \u2014 then open the launcher \u00e4gain.\n\nSecond line");
  // Wine 8 leaves MB_TOPMOST's stacking out; Windows puts the box above all.
  if (!running_under_wine()) {
    EXPECT_TRUE(seen.topmost);
  }
}

TEST(Win32MessageBox, TheErrorBoxShowsTheTextOrNothingForATextWithANul) {
  SKIP_WITHOUT_DISPLAY();
  // The second text needs its length of 12 (6 + 1 + 5), or the constructor would stop at the NUL.
  // Its box still has to appear, with empty text.
  for (const auto& [text, shown] :
       {std::pair<std::string, std::wstring>{"PANIC: at src\\x.cpp:1\n\xC3\xBC",
                                             L"PANIC: at src\\x.cpp:1\n\u00fc"},
        std::pair<std::string, std::wstring>{std::string("before\0after", 12), L""}}) {
    SeenBox seen;
    auto closer = close_box_when_shown(L"Velmoria Launcher Error", seen);
    show_error_box("Velmoria Launcher Error", text);
    closer.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, shown);
    EXPECT_FALSE(seen.topmost);
  }
}

}  // namespace
}  // namespace velmoria::platform
