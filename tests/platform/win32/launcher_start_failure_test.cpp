// The staged (stripped) launcher, started with --debug from a folder without
// its web view loader: the diagnostic log says why it ends before the box
// that says so is closed, and the launcher ends with 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::TempFolder;

// A file that cannot be opened gives an empty string, so the failure message can print the log
// even when there is none.
std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Carries the process id into the window search and the matching window out of it.
struct FoundBox {
  DWORD process = 0;
  HWND box = nullptr;
};

// Returning FALSE ends the enumeration at the first match, and TRUE asks for the next window.
BOOL CALLBACK find_box(HWND window, LPARAM found_address) {
  auto& found = *reinterpret_cast<FoundBox*>(found_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // A longer class name is cut to 15 characters, which cannot equal the six characters looked for.
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  // "#32770" is the system's class for dialogs, message boxes included. Other programs may show
  // one at the same time, hence the check of the owning process.
  if (owner == found.process && IsWindowVisible(window) && std::wstring(class_name) == L"#32770") {
    found.box = window;
    return FALSE;
  }
  return TRUE;
}

TEST(LauncherStartFailure, IsInTheLogBeforeItsBoxAndEndsWithOne) {
  const fs::path staged = fs::path(VELMORIA_STAGE_DIR) / "velmoria-launcher.exe";
  ASSERT_TRUE(fs::exists(staged));
  TempFolder temp;
  const fs::path launcher = temp / "velmoria-launcher.exe";
  fs::copy_file(staged, launcher);

  SpawnRequest request;
  request.program = launcher;
  request.arguments = {"--debug"};
  request.working_dir = temp.path();
  request.stdin_stream = Stdio::null();
  request.stdout_stream = Stdio::null();
  request.stderr_stream = Stdio::null();
  auto child = spawn(request);
  ASSERT_TRUE(child) << child.error();

  FoundBox found{static_cast<DWORD>(child->id()), nullptr};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found.box && std::chrono::steady_clock::now() < deadline) {
    // The return value is of no use here, because EnumWindows also returns zero when the callback
    // stops it. The window handle tells whether a box was found.
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&found));
    if (!found.box)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A launcher that ended without a box will not show one any more, so polling stops before the
    // minute is up and the assertion below prints the log.
    if (const auto ended = child->try_wait(); ended && *ended)
      break;
  }
  ASSERT_NE(found.box, nullptr) << "no box; the log holds:\n"
                                << text_of(temp / "launcher-debug.log");
  // Read while the box is still open. Reading after it closes would not show that the reason was
  // logged first.
  const std::string log = text_of(temp / "launcher-debug.log");
  EXPECT_NE(log.find("WebView2 start-up failed, showing: Velmoria Launcher cannot start: its web "
                     "view loader is missing or damaged."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(path_to_utf8(temp / "WebView2Loader.dll")), std::string::npos) << log;

  // Has the effect of a click on OK. The message is posted, not sent, so the test does not wait on
  // the other process's window.
  PostMessageW(found.box, WM_COMMAND, IDOK, 0);
  const auto status = child->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, ExitStatus::exited(1));
}

}  // namespace
}  // namespace velmoria::platform
