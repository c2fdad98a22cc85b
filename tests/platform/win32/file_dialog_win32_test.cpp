// The system's open dialogs, driven from a second thread as a user would:
// found by their title, answered with OK or Cancel. They need a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/file_dialog.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::TempFolder;
using testing::win32::utf8_path;

// Tries to create a one-pixel window that is never shown, since WS_VISIBLE is not given. Failure
// is taken as having no display, and the tests then skip before starting a thread.
bool display_available() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr)
    return false;
  DestroyWindow(window);
  return true;
}

// Polls up to 500 times with 20 ms between tries, about ten seconds. It also waits for visibility,
// because a dialog can be found by title before it is shown. Null after that lets the calling
// thread end and be joined.
HWND wait_for_window(const wchar_t* title) {
  for (int i = 0; i < 500; ++i) {
    if (HWND window = FindWindowW(nullptr, title); window != nullptr && IsWindowVisible(window))
      return window;
    Sleep(20);
  }
  return nullptr;
}

// Callback for EnumChildWindows: FALSE stops the search at the first Edit control, TRUE goes on to
// the next child. The text parameter carries a pointer to a wide string, which stays valid because
// SendMessageW returns only after the control has handled it.
BOOL CALLBACK type_into_name_field(HWND child, LPARAM text) {
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  if (std::wstring(class_name) == L"Edit") {
    SendMessageW(child, WM_SETTEXT, 0, text);
    return FALSE;
  }
  return TRUE;
}

TEST(Win32FileDialog, CancelIsNoChoice) {
  if (!display_available())
    GTEST_SKIP() << "no display to show a dialog on (run under xvfb-run)";
  bool seen = false;
  // choose_file blocks this thread until the dialog closes, so the answer has to come from another
  // one. The join before reading seen keeps that plain bool free of a race.
  std::thread user([&] {
    if (HWND dialog = wait_for_window(L"Select Grendo ISO")) {
      seen = true;
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  });
  const auto choice = choose_file("Select Grendo ISO", {{"Xbox 360 Game Image (*.iso)", {"*.iso"}},
                                                        {"All Files (*.*)", {"*"}}});
  user.join();
  ASSERT_TRUE(seen);
  ASSERT_TRUE(choice) << choice.error();
  // Cancelling is a success holding no path, so it can be told apart from a dialog that failed.
  EXPECT_EQ(*choice, std::nullopt);
}

TEST(Win32FileDialog, TheChosenFileComesBackAsItsPath) {
  if (!display_available())
    GTEST_SKIP() << "no display to show a dialog on (run under xvfb-run)";
  TempFolder temp;
  const auto iso = temp / utf8_path("Grendo \xC3\xA4.iso");
  // The handle is closed at once, so the file exists for the dialog to pick and nothing holds it
  // open.
  CloseHandle(CreateFileW(iso.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  std::thread user([&] {
    if (HWND dialog = wait_for_window(L"Select Grendo ISO")) {
      EnumChildWindows(dialog, type_into_name_field, reinterpret_cast<LPARAM>(iso.c_str()));
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
  });
  const auto choice = choose_file("Select Grendo ISO", {{"All Files (*.*)", {"*"}}}, temp.path());
  user.join();
  ASSERT_TRUE(choice) << choice.error();
  ASSERT_TRUE(*choice);
  EXPECT_EQ(path_to_utf8(**choice), path_to_utf8(iso));
}

}  // namespace
}  // namespace velmoria::platform
