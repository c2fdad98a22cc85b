// The WebView2 shell's creation and its frameless window: size, edges, window handle.
#include "platform/win32/webview2/frameless_geometry.hpp"
#include "shell/window_drag.hpp"
#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

// The empty SetUp replaces the fixture's own, so no window exists when a test body starts. Each
// test can then set environment variables first and call create() itself. The two aliases below
// keep the fixture's SetUp, and their tests use hwnd() straight away.
class WebView2Creation : public ShellFixture {
 protected:
  void SetUp() override {}
};
using FramelessWindow = ShellFixture;
using WindowHandleOnWindows = ShellFixture;

// Converts at the DPI of whichever top-level window FindWindowW finds for the shell's class, so it
// needs a live window. At 144 DPI, scaled(980) is 1470. Expected sizes go through it so that the
// tests hold on displays of different scales.
int scaled(int logical) {
  return physical_pixels(logical, GetDpiForWindow(FindWindowW(window_class_name, nullptr)));
}

TEST_F(WebView2Creation, CreatesTheWebViewWithTheProfileFolderAndTheBrowserArguments) {
  // Created with the start-up sequence's variable in place.
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\player\\AppData\\Local");
  // Has to be set before create(), because the double keeps the value the variable has at the
  // moment the environment is made.
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                          L"--use-angle=warp --disable-gpu --lang=de");
  // A fatal assertion inside create() only returns from create(). This wrapper ends the test as
  // well, so the lines below don't use a window that was never made.
  ASSERT_NO_FATAL_FAILURE(create(launcher_window_config()));
  // The variable belongs to the whole process and would carry over into later tests. Clearing it
  // here doesn't affect the checks, which read the double's record.
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);

  EXPECT_TRUE(fake.environment.created);
  EXPECT_EQ(fake.environment.browser_folder, L"");
  EXPECT_EQ(fake.environment.user_data_folder,
            L"C:\\users\\player\\AppData\\Local\\org.velmoria.launcher");
  // The runtime reads the variable itself; the options name no arguments of
  // their own, so nothing is passed twice.
  ASSERT_TRUE(fake.environment.arguments_variable);
  EXPECT_EQ(*fake.environment.arguments_variable, L"--use-angle=warp --disable-gpu --lang=de");
  EXPECT_EQ(fake.environment.options_arguments, L"");
  EXPECT_FALSE(fake.environment.options_target_version.empty());
  EXPECT_EQ(fake.controller.parent, hwnd());
  // The optional is empty until a background is put, so this must hold before the colour is read
  // through it.
  ASSERT_TRUE(fake.controller.background);
  EXPECT_EQ(fake.controller.background->A, 255);
  EXPECT_EQ(fake.controller.background->R, 15);
  EXPECT_EQ(fake.controller.background->G, 23);
  EXPECT_EQ(fake.controller.background->B, 42);
  // Indexing the map yields 0 for a setting that was never put, so the TRUE expectations need a
  // recorded call from the shell.
  EXPECT_EQ(fake.settings[L"AreDevToolsEnabled"], TRUE);
  EXPECT_EQ(fake.settings[L"IsWebMessageEnabled"], TRUE);
  EXPECT_EQ(fake.settings[L"IsZoomControlEnabled"], FALSE);
  EXPECT_EQ(fake.settings[L"AreBrowserAcceleratorKeysEnabled"], FALSE)
      << "Ctrl+P, Ctrl+F, Ctrl+S and zoom would reach the browser's own features";
  EXPECT_EQ(fake.settings[L"AreHostObjectsAllowed"], FALSE);
  // The count is asserted before element 0 is read. It also pins that one filter, covering every
  // resource context, is enough for the page's origin.
  ASSERT_EQ(fake.resource_filters.size(), 1u);
  EXPECT_EQ(fake.resource_filters[0].first, L"https://velmoria.example/*");
  EXPECT_EQ(fake.resource_filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  ASSERT_EQ(fake.document_scripts.size(), 1u);
  const std::wstring& script = fake.document_scripts[0];
  EXPECT_NE(script.find(L"window.__transport_marker = 1;"), std::wstring::npos);
  EXPECT_NE(script.find(L"chrome.webview"), std::wstring::npos);
  EXPECT_NE(script.find(L"\"https://velmoria.example\""), std::wstring::npos);
  EXPECT_TRUE(fake.has_handlers());
  EXPECT_TRUE(fake.navigations.empty()) << "the page loads when the shell runs";
}

TEST_F(WebView2Creation, RunLoadsTheStartPageAndEndsWhenTheWindowCloses) {
  ASSERT_NO_FATAL_FAILURE(create(launcher_window_config()));
  int closes = 0;
  // The callback captures a local by reference, which works because run() returns before the
  // test's locals go away. Returning true lets the close go ahead.
  window->on_close([&](bool) {
    ++closes;
    return true;
  });
  std::vector<std::wstring> navigated;
  // Queued before run(), so it executes inside the loop. The navigations are copied before the
  // close is requested, which shows that the start page was already loading by then. The close is
  // also what lets run() return.
  window->run_on_main([&] {
    navigated = fake.navigations;
    (void)window->window_handle()->close();
  });
  window->run();
  EXPECT_EQ(navigated, std::vector<std::wstring>{own_page_wide});
  EXPECT_GE(closes, 1);
  EXPECT_TRUE(fake.controller.closed);
  EXPECT_FALSE(IsWindow(hwnd()));
  // A window handle may be used after its window is gone: queries and moves then report an error.
  // The value is asserted absent first, since error() may only be read when there is no value.
  const auto after = window->window_handle()->is_maximized();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "the window no longer exists");
  EXPECT_FALSE(window->window_handle()->move_to({1, 1}));
}

TEST_F(FramelessWindow, OpensCentredAtTheScaledSizeWithoutFrameOrCaption) {
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(hwnd(), &rect));
  EXPECT_EQ(rect.right - rect.left, scaled(980));
  EXPECT_EQ(rect.bottom - rect.top, scaled(710));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  // Centring is measured from the work area's origin, not the screen's. On a 1920-pixel-wide work
  // area at 96 DPI the left offset is (1920 - 980) / 2 = 470.
  EXPECT_EQ(rect.left - monitor.rcWork.left,
            (monitor.rcWork.right - monitor.rcWork.left - scaled(980)) / 2);
  EXPECT_EQ(rect.top - monitor.rcWork.top,
            (monitor.rcWork.bottom - monitor.rcWork.top - scaled(710)) / 2);
  const LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so zero means neither is set. WS_THICKFRAME
  // has to stay, as the system's sizing depends on it.
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_NE(style & WS_THICKFRAME, 0) << "resizable";
  RECT client{};
  GetClientRect(hwnd(), &client);
  // A client rectangle starts at 0,0, so its right and bottom are its width and height. Equality
  // with the window's size means that the non-client area is empty.
  EXPECT_EQ(client.right, rect.right - rect.left) << "no border around the page";
  EXPECT_EQ(client.bottom, rect.bottom - rect.top);
  LOGBRUSH brush{};
  GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd(), GCLP_HBRBACKGROUND)), sizeof brush,
             &brush);
  // The same colour as the web view's background in the creation test; the two have to change
  // together.
  EXPECT_EQ(brush.lbColor, RGB(15, 23, 42));
  wchar_t title[64] = {};
  GetWindowTextW(hwnd(), title, 64);
  EXPECT_STREQ(title, L"Velmoria Zozizo - Launcher");
}

TEST_F(FramelessWindow, KeepsItsMinimumSizeAndMaximizesToTheWorkArea) {
  MINMAXINFO limits{};
  // Sending the message directly asks the window for its limits without resizing it. The structure
  // starts zeroed, so the values checked below come from the window's answer.
  SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, scaled(840));
  EXPECT_EQ(limits.ptMinTrackSize.y, scaled(540));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  // The limit is the work area and not the whole monitor, so a maximized window without a frame
  // leaves a taskbar uncovered.
  EXPECT_EQ(limits.ptMaxSize.x, monitor.rcWork.right - monitor.rcWork.left);
  EXPECT_EQ(limits.ptMaxSize.y, monitor.rcWork.bottom - monitor.rcWork.top);
}

TEST_F(FramelessWindow, ResizesFromItsEdgesAndCornersButNotWhenMaximized) {
  RECT rect{};
  GetWindowRect(hwnd(), &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int border = scaled(5);
  const int corner = scaled(12);
  struct Case {
    int x, y;
    LRESULT expected;
  };
  // Offsets from the window's top left corner, on both sides of each boundary. At 96 DPI the band
  // is 5 pixels and a corner reaches 12 along it: x = 4 is the left edge and x = 5 the page; on
  // the top row x = 11 is still the corner and x = 12 the top edge. The last point, 6,6, is near
  // the corner but inside the band, so it belongs to the page.
  const Case cases[] = {
      {1, height / 2, HTLEFT},
      {border - 1, height / 2, HTLEFT},
      {border, height / 2, HTCLIENT},
      {width - 1, height / 2, HTRIGHT},
      {width / 2, 0, HTTOP},
      {width / 2, height - 1, HTBOTTOM},
      {0, 0, HTTOPLEFT},
      {corner - 1, 0, HTTOPLEFT},
      {corner, 0, HTTOP},
      {0, corner - 1, HTTOPLEFT},
      {width - 1, 0, HTTOPRIGHT},
      {0, height - 1, HTBOTTOMLEFT},
      {width - corner, height - 1, HTBOTTOMRIGHT},
      {width - 1, height - corner, HTBOTTOMRIGHT},
      {width / 2, height / 2, HTCLIENT},
      {border + 1, border + 1, HTCLIENT},
  };
  for (const Case& c : cases) {
    // WM_NCHITTEST takes screen coordinates, hence the window's origin is added to each offset.
    const LPARAM point = MAKELPARAM(rect.left + c.x, rect.top + c.y);
    EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, point), c.expected)
        << "at " << c.x << "," << c.y;
  }
  // The page stops short of the band, so the band is the window's own.
  RECT client{};
  GetClientRect(hwnd(), &client);
  // The bounds are in client coordinates. A 980 x 710 window at 96 DPI gives the page 5,5 to
  // 975,705.
  EXPECT_EQ(fake.controller.bounds.left, border);
  EXPECT_EQ(fake.controller.bounds.top, border);
  EXPECT_EQ(fake.controller.bounds.right, client.right - border);
  EXPECT_EQ(fake.controller.bounds.bottom, client.bottom - border);

  ASSERT_TRUE(window->window_handle()->maximize());
  pump();
  ASSERT_TRUE(IsZoomed(hwnd()));
  GetWindowRect(hwnd(), &rect);
  // The same offsets, now from the maximized window's origin, must all hit the page: the band is
  // gone and the web view fills the client area.
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(rect.left + c.x, rect.top + c.y)),
              HTCLIENT);
  }
  GetClientRect(hwnd(), &client);
  EXPECT_EQ(fake.controller.bounds.left, 0);
  EXPECT_EQ(fake.controller.bounds.right, client.right);
  EXPECT_EQ(fake.controller.bounds.bottom, client.bottom);
}

// The rule is logical * dpi / 96, rounded to the nearest pixel. Truncating would pass the first
// three rows and fail the last with 1242, while rounding up throughout would fail the third with
// 7.
TEST(FramelessGeometry, ScalesLogicalPixels) {
  EXPECT_EQ(physical_pixels(980, 96), 980);
  EXPECT_EQ(physical_pixels(980, 144), 1470);
  EXPECT_EQ(physical_pixels(5, 120), 6);       // 6.25
  EXPECT_EQ(physical_pixels(710, 168), 1243);  // 1242.5 rounds up
}

TEST_F(WindowHandleOnWindows, AnswersAndActsFromAnyThread) {
  ShowWindow(hwnd(), SW_SHOW);
  pump();
  auto handle = window->window_handle();
  // Each value_or() below falls back to the opposite of the expected answer, so a failed query
  // shows up as a mismatch in the list. The last step also pins that unmaximize() brings back a
  // minimized window.
  std::vector<std::string> seen;
  from_another_thread([&] {
    seen.push_back("visible=" + std::to_string(handle->is_visible().value_or(false)));
    seen.push_back("maximized=" + std::to_string(handle->is_maximized().value_or(true)));
    (void)handle->maximize();
    seen.push_back("maximized=" + std::to_string(handle->is_maximized().value_or(false)));
    (void)handle->unmaximize();
    seen.push_back("maximized=" + std::to_string(handle->is_maximized().value_or(true)));
    (void)handle->minimize();
    seen.push_back("minimized=" + std::to_string(handle->is_minimized().value_or(false)));
    (void)handle->unmaximize();
    seen.push_back("minimized=" + std::to_string(handle->is_minimized().value_or(true)));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"visible=1", "maximized=0", "maximized=1",
                                            "maximized=0", "minimized=1", "minimized=0"}));
}

TEST_F(WindowHandleOnWindows, ReadsAndMovesTheWindowForTheDrag) {
  auto handle = window->window_handle();
  EXPECT_TRUE(handle->has_screen_positions());
  from_another_thread([&] {
    // A failed ASSERT in here leaves only the lambda, and the checks after it still run. Those
    // read the rectangle from the system itself, independently of the handle's own position().
    ASSERT_TRUE(handle->move_to({100, 120}));
    const auto moved = handle->position();
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (ScreenPoint{100, 120}));
  });
  RECT rect{};
  GetWindowRect(hwnd(), &rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 120);
  EXPECT_EQ(rect.right - rect.left, scaled(980)) << "the drag keeps the size";
  ASSERT_TRUE(SetCursorPos(300, 200));
  const auto pointer = handle->pointer_position();
  ASSERT_TRUE(pointer);
  EXPECT_EQ(*pointer, (ScreenPoint{300, 200}));
}

// The injected button acts on the whole desktop at the pointer's current place, so each press
// needs a matching release or the button stays down for later tests.
void press_primary_button(bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof input);
}

// Probes whether injected presses are visible at all, by reading the button between a press and
// its release. A negative result from GetAsyncKeyState means that the key is down now.
bool handle_reports_button() {
  press_primary_button(true);
  Sleep(50);
  const bool down = GetAsyncKeyState(VK_LBUTTON) < 0;
  press_primary_button(false);
  Sleep(50);
  return down;
}

// A press on the band and a pointer that moves resize the window through the
// system's own sizing loop, which the hit test hands the press to; the
// minimum size holds.
TEST_F(FramelessWindow, APressOnTheRightEdgeResizesTheWindowWithThePointer) {
  ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
  pump();
  ASSERT_TRUE(window->window_handle()->move_to({100, 100}));
  RECT before{};
  GetWindowRect(hwnd(), &before);
  // The right coordinate is exclusive, so this is the second-last pixel column, inside the sizing
  // band. The middle height keeps the press clear of the corners.
  const int edge_x = before.right - 2;
  const int middle_y = (before.top + before.bottom) / 2;
  ASSERT_TRUE(SetCursorPos(edge_x, middle_y));
  pump();
  std::atomic<bool> released = false;
  // The input needs its own thread, because this one is held in the sizing loop from the press
  // until the release. The pauses give that loop time to start before the pointer moves and to
  // take the last position before the button goes up.
  std::thread hand([&] {
    press_primary_button(true);
    Sleep(200);
    for (int step = 1; step <= 8; ++step) {
      SetCursorPos(edge_x + step * 10, middle_y);
      Sleep(30);
    }
    Sleep(200);
    press_primary_button(false);
    released = true;
  });
  // The sizing loop runs inside this thread's message dispatch.
  while (!released) {
    pump();
    Sleep(2);
  }
  // Joined before the checks, because a skip or a fatal failure returns from the test, and
  // destroying a running std::thread would terminate the program.
  hand.join();
  for (int i = 0; i < 20; ++i) {
    pump();
    Sleep(5);
  }
  RECT after{};
  GetWindowRect(hwnd(), &after);
  // Skips only when the edge didn't move and the probe sees no button either. If the button is
  // reported, the unchanged edge fails the checks below.
  if (after.right == before.right && !handle_reports_button())
    GTEST_SKIP() << "this system does not report injected button presses";
  EXPECT_EQ(after.left, before.left) << "the opposite edge stays";
  // Eight steps of 10 pixels: the edge moves by the pointer's travel, so 980 becomes 1060 at 96
  // DPI and the web view becomes 1060 - 10 = 1050 wide.
  EXPECT_EQ(after.right - after.left, before.right - before.left + 80);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(fake.controller.bounds.right - fake.controller.bounds.left,
            after.right - after.left - 2 * scaled(5))
      << "the web view follows the size";
}

// The shell's drag loop on the window handle's Win32 calls: the window
// follows the pointer while the primary button is held, keeping the grab
// point, and stops when it is released.
TEST_F(WindowHandleOnWindows, TheDragLoopMovesTheWindowWithThePointer) {
  ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
  pump();
  auto handle = window->window_handle();
  ASSERT_TRUE(handle->move_to({200, 150}));
  ASSERT_TRUE(SetCursorPos(260, 170));  // 60, 20 into the window
  press_primary_button(true);
  // The drag loop ends when the button is up, so it may only start once the press is visible. This
  // waits about half a second and counts a failed query as not pressed.
  for (int wait = 0; wait < 100 && !handle->primary_button_down().value_or(false); ++wait) {
    pump();
    Sleep(5);
  }
  if (!handle->primary_button_down().value_or(false)) {
    press_primary_button(false);
    GTEST_SKIP() << "this system does not report injected button presses";
  }
  std::atomic<bool> done = false;
  std::atomic<bool> grabbed = false;  // the loop has read where the drag starts
  shell::WindowDragEffects drag_effects = shell::window_drag_effects(handle);
  // The original function is copied into the lambda before the member is replaced, so the wrapper
  // calls the real read and not itself. The flag is set only after that read has returned.
  drag_effects.window_top_left = [read = drag_effects.window_top_left, &grabbed] {
    auto place = read();
    grabbed = true;
    return place;
  };
  std::thread drag([&] {
    shell::run_window_drag(drag_effects);
    done = true;
  });
  while (!grabbed)
    Sleep(1);
  // The pointer must not move before the start is read, or the grab point would shift. Ten steps
  // take it to 360,220; less the grab offset of 60,20 that puts the window at 300,200.
  for (int step = 1; step <= 10; ++step) {
    SetCursorPos(260 + step * 10, 170 + step * 5);
    for (int i = 0; i < 4; ++i) {
      pump();
      Sleep(8);
    }
  }
  // The pointer's last place reaches the loop within a few of its steps.
  RECT rect{};
  for (int wait = 0; wait < 200; ++wait) {
    GetWindowRect(hwnd(), &rect);
    if (rect.left == 300 && rect.top == 200)
      break;
    pump();
    Sleep(5);
  }
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 200);
  press_primary_button(false);
  // Messages are still pumped while waiting, since the drag thread may be in the middle of moving
  // a window that this thread owns.
  for (int wait = 0; wait < 200 && !done; ++wait) {
    pump();
    Sleep(5);
  }
  ASSERT_TRUE(done) << "the loop did not end with the release";
  drag.join();
  // Released: the pointer moves on alone.
  SetCursorPos(500, 400);
  pump();
  GetWindowRect(hwnd(), &rect);
  // A loop that still followed the pointer would have put the window at 440,380.
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 200);
  EXPECT_EQ(rect.right - rect.left, scaled(980)) << "the drag keeps the size";
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
