// The process's facts on Windows: environment, executable, folders, in Unicode.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os_error.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::has_os_error_form;
using testing::win32::running_under_wine;
using testing::win32::ScopedVariable;
using testing::win32::TempFolder;
using testing::win32::utf8_path;

TEST(Win32System, EnvironmentRoundTripsUnicodeAndTellsEmptyFromAbsent) {
  // The variable starts out absent, whatever the environment of the test run holds.
  const ScopedVariable guard(L"VELMORIA_ROUND_TRIP", std::nullopt);
  EXPECT_EQ(get_env("VELMORIA_ROUND_TRIP"), std::nullopt);
  // The literal is split after \x9F because the following "e" is a hexadecimal digit and would be
  // taken into the escape.
  const std::string value =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 = x";
  set_env("VELMORIA_ROUND_TRIP", value);
  EXPECT_EQ(get_env("VELMORIA_ROUND_TRIP"), value);
  EXPECT_EQ(get_env("velmoria_round_trip"), value) << "names ignore case on Windows";
  // Reading the variable straight from Windows proves that real UTF-16 was stored. A round trip
  // through get_env alone would also succeed if both directions made the same mistake.
  wchar_t wide[64] = {};
  GetEnvironmentVariableW(L"VELMORIA_ROUND_TRIP", wide, 64);
  EXPECT_EQ(std::wstring(wide), L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600 = x");
  // An empty variable exists: it must read as an empty string, not as nullopt as before the first
  // set_env.
  set_env("VELMORIA_ROUND_TRIP", "");
  EXPECT_EQ(get_env("VELMORIA_ROUND_TRIP"), "");

  // This length is beyond the 64 characters used above and beyond a buffer of 4096, so a read into
  // a small fixed buffer would be noticed.
  const std::string long_value(5000, 'v');
  set_env("VELMORIA_ROUND_TRIP", long_value);
  EXPECT_EQ(get_env("VELMORIA_ROUND_TRIP"), long_value);
}

TEST(Win32System, AVariableThatIsNotUnicodeCountsAsAbsent) {
  // 0xD800 is the first half of a surrogate pair and needs a second half after it. Here "b"
  // follows, so the text has no valid UTF-8 form.
  const std::wstring lone_surrogate = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  const ScopedVariable guard(L"VELMORIA_NOT_UNICODE", lone_surrogate);
  EXPECT_EQ(get_env("VELMORIA_NOT_UNICODE"), std::nullopt);
}

TEST(Win32System, ExecutableFolderAndArgumentsComeFromTheSystem) {
  const auto exe = current_exe();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_TRUE(fs::exists(*exe));
  const auto arguments = command_line_arguments();
  ASSERT_FALSE(arguments.empty());
  // The file names alone are compared, because the first argument repeats how the program was
  // called and need not be a full path.
  EXPECT_EQ(utf8_path(arguments[0]).filename(), exe->filename());
  EXPECT_EQ(home_folder_for_tilde(), std::nullopt);
}

TEST(Win32System, CurrentFolderIsReadInUnicode) {
  TempFolder temp;
  const auto folder = temp / utf8_path("Spi\xC3\xA9l \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  fs::create_directories(folder);
  const auto before = current_dir().value();
  // The current folder belongs to the whole process. It is put back before the result is checked,
  // so a failed check cannot leave later tests in a folder that is about to be removed.
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const auto now = current_dir();
  SetCurrentDirectoryW(before.c_str());
  ASSERT_TRUE(now);
  EXPECT_EQ(path_to_utf8(*now), path_to_utf8(folder));
}

TEST(Win32System, TheTemporaryFolderIsTheOneGetTempPathWReports) {
  // The updater takes the standard library's temporary folder; on Windows it
  // must be the system's (TMP, TEMP, the profile), not a POSIX fallback.
  wchar_t buffer[MAX_PATH + 1];
  // On success the length leaves out the closing NUL, so it fits the string built below; zero
  // means failure.
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(fs::temp_directory_path(), fs::path(std::wstring(buffer, length)));
}

TEST(Win32System, LocalTimeIsTheSystemsConversion) {
  // 2025-03-07 14:05:09 UTC
  const long long moment = 1741356309;
  // The third field is the day of the week, not the day: 2025, March, Friday (5), the 7th,
  // 14:05:09.
  SYSTEMTIME utc{2025, 3, 5, 7, 14, 5, 9, 0};
  SYSTEMTIME local{};
  // The null zone stands for the one set on this machine, so the expected date and hour come from
  // Windows and not from a fixed zone.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  const LocalTime converted = local_time(moment);
  EXPECT_EQ(converted.year, local.wYear);
  EXPECT_EQ(converted.month, local.wMonth);
  EXPECT_EQ(converted.day, local.wDay);
  EXPECT_EQ(converted.hour, local.wHour);
  EXPECT_EQ(converted.minute, 5);
  EXPECT_EQ(converted.second, 9);
}

TEST(Win32OsError, TextsAreTheSystemsMessageWithTheCode) {
  for (int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    const std::string text = os_error_text(code);
    EXPECT_TRUE(has_os_error_form(text, code)) << text;
    // The system's messages end in a line break, which has to be gone so that the code can follow
    // on the same line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.front(), ' ');
  }
  // Wine words its messages in its own way, so the exact sentences are compared on real Windows
  // and the form alone elsewhere.
  if (!running_under_wine()) {
    EXPECT_EQ(os_error_text(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(os_error_text(ERROR_SHARING_VIOLATION),
              "The process cannot access the file because it is being used by another "
              "process. (os error 32)");
  }
  // The code is set right before it is read, since other Windows calls in between could replace
  // it.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(last_os_error_text(), os_error_text(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(has_os_error_form(os_error_text(0x7fffabcd), 0x7fffabcd));
}

}  // namespace
}  // namespace velmoria::platform
