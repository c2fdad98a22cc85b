// Starting a program through the Windows shell, and a missing one.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell_open.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::beside_tests;
using testing::win32::TempFolder;
using namespace std::string_view_literals;

// The program's folder has a space in its name, and so may the path inside the quotes of the
// parameter text. Both must reach the probe unbroken.
TEST(Win32ShellOpen, StartsTheProgramWithTheParameterTextInOurFolder) {
  TempFolder temp;
  const auto program = temp / "new launcher" / "velmoria-launcher.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(beside_tests(L"process_probe_win32.exe"), program);
  const auto written = temp / "started.txt";
  // The probe records what it was started with, in the folder it runs in.
  ASSERT_TRUE(
      shell_open_program(program, "/P /UPDATE /R /ARGS \"write-to:" + path_to_utf8(written) +
                                      "\" cwd-to:started-cwd.txt --debug"));
  // The test holds no process to wait for, so it looks for the probe's ".done" file up to 500
  // times, 20 ms apart, about ten seconds. If none appears, the comparison below fails.
  for (int i = 0; i < 500 && !fs::exists(temp / "started.txt.done"); ++i)
    sleep_for(std::chrono::milliseconds(20));
  std::ifstream file(written, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The sv literals keep their embedded NULs; a plain literal would end at "/P". The quotes are
  // gone from the recorded argument, and a NUL follows each one, the last included.
  EXPECT_EQ(content, std::string("/P\0/UPDATE\0/R\0/ARGS\0write-to:"sv) + path_to_utf8(written) +
                         std::string("\0cwd-to:started-cwd.txt\0--debug\0"sv));
}

TEST(Win32ShellOpen, AMissingProgramNamesTheCause) {
  TempFolder temp;
  // The folder exists and the program does not, so the cause can be nothing but the missing file.
  const auto missing = shell_open_program(temp / "missing.exe", "/UPDATE");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the specified file was not found");
}

}  // namespace
}  // namespace velmoria::platform
