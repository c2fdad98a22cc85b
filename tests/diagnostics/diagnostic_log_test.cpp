// The diagnostic log: its switch, its file, its records and local times.
#include "diagnostics/diagnostic_log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "support/test_support.hpp"

namespace velmoria::diagnostics {
namespace {

using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using namespace std::chrono;

// Pins the local time zone for one test and restores it afterwards.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copied before `setenv`, which may invalidate the pointer `getenv` returned.
    if (const char* old = std::getenv("TZ"))
      saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    // A `TZ` that was not set before is removed again, and `tzset` then makes the C library reread
    // whichever state was restored.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Counts from `sys_days`, which is UTC, so the result does not depend on the zone a test has
// pinned.
system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min, int s, int ms) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s} +
         milliseconds{ms};
}

TEST(DiagnosticLog, RecordFormatUsesLocalTimeAndTruncatedMilliseconds) {
  // A POSIX rule, so no zone database is needed. Its sign is reversed: `CET-1` is one hour ahead
  // of UTC. Summer time runs from the last Sunday in March to the last Sunday in October.
  LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(
      format_record(utc(2025, 3, 7, 13, 5, 9, 42), main_tag, "Working Dir: C:\\Games\\Launcher"),
      "[2025-03-07 14:05:09.042] [MAIN] Working Dir: C:\\Games\\Launcher\n");
  // Summer time, and 999.9 ms stays in its second.
  EXPECT_EQ(format_record(utc(2025, 7, 1, 21, 59, 59, 999) + microseconds{900}, page_tag, ""),
            "[2025-07-01 23:59:59.999] [JS] \n");
  // The added hour carries into the day, month and year, and the message's line feed is written as
  // it is.
  EXPECT_EQ(format_record(utc(2025, 12, 31, 23, 0, 0, 0), native_tag, "two\nlines"),
            "[2026-01-01 00:00:00.000] [NATIVE] two\nlines\n");
}

TEST(DiagnosticLog, SwitchesAreExactWordsIgnoringAsciiCase) {
  // The whole argument has to match, with one or two dashes: a value after it, a third dash or a
  // leading blank makes it something else.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"-dev", true},          {"--dev", true},   {"-debug", true},  {"--debug", true},
      {"--DEBUG", true},       {"-Dev", true},    {"--Debug", true}, {"--debug=1", false},
      {"--debug=true", false}, {"/debug", false}, {"debug", false},  {"---debug", false},
      {" --debug", false},     {"", false},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(is_diagnostic_switch(argument), expected) << argument;
  }
}

TEST(DiagnosticLog, FileLivesBesideTheExecutable) {
  // The log's name takes the place of the program's. With no folder in the path, or no path at
  // all, the result is relative to the working directory.
  EXPECT_EQ(log_file_path(std::filesystem::path("/opt/launcher/velmoria-launcher")),
            "/opt/launcher/launcher-debug.log");
  EXPECT_EQ(log_file_path(std::filesystem::path("velmoria-launcher")), "launcher-debug.log");
  EXPECT_EQ(log_file_path(std::nullopt), "launcher-debug.log");
}

TEST(DiagnosticLog, AppendsRecordsAndDropsThemWhenTheFileCannotBeOpened) {
  TempDir folder;
  const auto file = folder / "launcher-debug.log";
  append_record(file, main_tag, "first");
  append_record(file, page_tag, "second\ncontinued");
  const std::string content = read_text(file);
  // The records carry the current time, so the stamps are stripped before comparing. A stamp of
  // another shape would stay in the text and fail the check below.
  const std::string records_without_times =
      std::regex_replace(content, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )"), "");
  EXPECT_EQ(records_without_times, "[MAIN] first\n[JS] second\ncontinued\n");

  // A folder in the file's place cannot be opened: the record is dropped quietly.
  std::filesystem::create_directories(folder / "blocked/launcher-debug.log");
  append_record(folder / "blocked/launcher-debug.log", main_tag, "lost");
  // The parent folder does not exist here, and appending must not create it.
  append_record(folder / "missing/launcher-debug.log", main_tag, "lost");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(DiagnosticLog, WritersStayQuietOutsideDiagnosticMode) {
  // This test binary runs without a debug switch, so the writers must not
  // create a log beside it.
  ASSERT_FALSE(is_diagnostic_mode());
  const auto beside_tests = log_file_path(std::filesystem::read_symlink("/proc/self/exe"));
  // A log left by an earlier run would fail the last check; removing a file that is not there is
  // no error.
  std::filesystem::remove(beside_tests);
  log_main("main");
  log_native("native");
  log_page("page");
  EXPECT_FALSE(std::filesystem::exists(beside_tests));
}

}  // namespace
}  // namespace velmoria::diagnostics
