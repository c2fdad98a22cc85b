// The crash report: the event query, its records and a missing wevtutil.
#include "commands/crash_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/system.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

using velmoria::testing::ProgramDoubles;
using velmoria::testing::read_text;

// Sets or removes one variable of this process for the object's life.
class ScopedEnv {
 public:
  // An empty optional removes the variable, which differs from setting it to an empty string. The
  // change is process-wide, so children started meanwhile inherit it too.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before anything changes, because setenv or unsetenv may invalidate
    // the pointer getenv returned.
    if (const char* old = std::getenv(name))
      saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Empty when the variable did not exist at construction; it is then removed again instead of
    // being left as an empty string.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the old value a second time, possibly while the first object is still in
  // force.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};

std::vector<std::string> numbered_records(int count) {
  std::vector<std::string> records;
  for (int n = 1; n <= count; ++n)
    records.push_back("[CRASH_EVENT] Event line " + std::to_string(n));
  return records;
}

TEST(CrashReport, OutputLinesBecomeTrimmedRecords) {
  // Stands in for the whole result when no line survives trimming, so the report has a record even
  // for empty output.
  const std::string no_events = "[CRASH_EVENT] No Application error events found in last 2 minutes";
  const struct {
    const char* name;
    std::string output;
    std::vector<std::string> records;
  } cases[] = {
      {"CR LF and indentation removed",
       "Event[0]:\r\n  Log Name: Application\r\n\tSource: Application Error\r\n",
       {"[CRASH_EVENT] Event[0]:", "[CRASH_EVENT] Log Name: Application",
        "[CRASH_EVENT] Source: Application Error"}},
      {"last line without a line feed counts",
       "first\nsecond",
       {"[CRASH_EVENT] first", "[CRASH_EVENT] second"}},
      {"a carriage return inside a line stays", "a\rb\r\n", {"[CRASH_EVENT] a\rb"}},
      {"blank lines skipped between kept ones",
       "one\n\n   \r\n\ttwo\n",
       {"[CRASH_EVENT] one", "[CRASH_EVENT] two"}},
      {"Unicode white space trimmed",
       "\u3000Faulting module\u00a0\n",
       {"[CRASH_EVENT] Faulting module"}},
      {"invalid UTF-8 replaced", "bad \xff byte\n", {"[CRASH_EVENT] bad \uFFFD byte"}},
      {"no output", "", {no_events}},
      {"only blank lines", "\r\n   \n\t\r\n\n", {no_events}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash_event_records(c.output), c.records) << c.name;
  }
}

TEST(CrashReport, StopsAfterTheHundredAndTwentyFirstLine) {
  std::string output;
  for (int n = 1; n <= 200; ++n) {
    // Blank lines between them do not count towards the limit.
    output += "Event line " + std::to_string(n) + "\r\n\r\n";
  }
  // The output has 400 lines, an event and a blank in turn. Were blanks counted, the 121st line
  // would already be event 61; the records run to event 121 instead.
  EXPECT_EQ(crash_event_records(output), numbered_records(121));
}

TEST(CrashReport, QueryRunsWithoutAConsoleAndWithoutInput) {
  const auto request = crash_event_query_request();
  EXPECT_EQ(request.creation_flags, 0x08000000u);
  EXPECT_EQ(request.stdin_stream.kind, platform::Stdio::Kind::null);
  EXPECT_EQ(request.stdout_stream.kind, platform::Stdio::Kind::pipe);
  EXPECT_EQ(request.stderr_stream.kind, platform::Stdio::Kind::pipe);
  EXPECT_FALSE(request.working_dir.has_value());
}

// Runs the report against the wevtutil double, collecting its records.
struct Report {
  std::vector<std::string> records;
  std::vector<std::chrono::milliseconds> sleeps;
  // Adds up how many program calls the doubles had recorded at each sleep; zero means the query
  // had not been started when the wait began.
  std::size_t calls_during_sleep = 0;
};

// The log and sleep effects are replaced by recorders, so the three-second wait costs no time.
// Both refer to the local report, so they must not be used after this function returns.
Report run_report(const ProgramDoubles& doubles) {
  Report report;
  diagnostics::ProcessEffects effects;
  effects.log = [&](std::string_view message) { report.records.emplace_back(message); };
  effects.sleep = [&](std::chrono::milliseconds duration) {
    report.sleeps.push_back(duration);
    report.calls_during_sleep += doubles.calls().size();
  };
  report_crash_events(effects);
  return report;
}

TEST(CrashReport, QueriesWevtutilAndLogsWhatItPrints) {
  const std::string local_app_data_line =
      "[CRASH_EVENT] LOCALAPPDATA=/home/player/.local/share (check <identifier>\\EBWebView for "
      "logs/Crashpad dumps)";
  const std::string no_events = "[CRASH_EVENT] No Application error events found in last 2 minutes";
  const struct {
    const char* name;
    const char* behaviour;
    // Without a value the variable is removed for the run, and the closing LOCALAPPDATA line is
    // then expected to be absent.
    std::optional<std::string> local_app_data;
    std::vector<std::string> records;
  } cases[] = {
      {"200 indented CR LF lines",
       R"(for n in $(seq 1 200); do printf '   Event line %d\r\n' "$n"; done)",
       "/home/player/.local/share",
       [&] {
         // The folder line comes on top of the limit: 121 event records and then this one, 122 in
         // all.
         auto records = numbered_records(121);
         records.push_back(local_app_data_line);
         return records;
       }()},
      {"only blank lines",
       R"(printf '\r\n    \n\t\r\n\n')",
       "/home/player/.local/share",
       {no_events, local_app_data_line}},
      {"nothing at all, failing, its error text not logged",
       R"(echo "The query is invalid." >&2; exit 15)",
       std::nullopt,
       {no_events}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New doubles for each case, so the call list checked below holds this run's calls alone.
    ProgramDoubles doubles;
    doubles.set_behaviour(c.behaviour);
    ScopedEnv local_app_data("LOCALAPPDATA", c.local_app_data);
    const Report report = run_report(doubles);

    EXPECT_EQ(report.records, c.records);
    // The wait comes before the query.
    EXPECT_EQ(report.sleeps, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
    EXPECT_EQ(report.calls_during_sleep, 0u);
    const auto calls = doubles.calls();
    // Stops the test here if the count is wrong, since calls[0] would be out of range on an empty
    // list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "wevtutil");
    // The time limit is in milliseconds: 120000 is the two minutes named in the "no events"
    // record, so the two have to change together.
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{
                  "qe", "Application",
                  "/q:*[System[(Level=2) and TimeCreated[timediff(@SystemTime) <= 120000]]]",
                  "/c:6", "/rd:true", "/f:text"}));
  }
}

TEST(CrashReport, MissingWevtutilIsLoggedThenTheWebViewFolder) {
  ProgramDoubles doubles;
  // With the program gone the spawn fails with ENOENT. That failure takes the place of the event
  // records but does not end the report: the folder line still follows.
  doubles.remove("wevtutil");
  ScopedEnv local_app_data("LOCALAPPDATA", "C:\\Users\\Player\\AppData\\Local");
  EXPECT_EQ(run_report(doubles).records,
            (std::vector<std::string>{
                "[CRASH_EVENT] wevtutil failed: " + platform::os_error_text(ENOENT),
                "[CRASH_EVENT] LOCALAPPDATA=C:\\Users\\Player\\AppData\\Local (check "
                "<identifier>\\EBWebView for logs/Crashpad dumps)"}));
}

TEST(CrashReport, OutsideDiagnosticModeTheQueryRunsButNothingIsWritten) {
  ProgramDoubles doubles;
  doubles.set_behaviour(R"(echo "Event[0]: something failed")");
  ScopedEnv local_app_data("LOCALAPPDATA", "/home/player/.local/share");
  // The real effects are used here, with just the sleep replaced, so what is tested is the
  // launcher's own decision whether to write.
  auto effects = diagnostics::system_process_effects();
  effects.sleep = [](std::chrono::milliseconds) {};
  report_crash_events(effects);

  // Shows that the query really ran, so the missing records below are not due to an early return.
  EXPECT_EQ(doubles.calls().size(), 1u);
  const auto exe = platform::current_exe();
  ASSERT_TRUE(exe.has_value());
  const std::string log = read_text(exe->parent_path() / "launcher-debug.log");
  // The whole text of the log beside the test program is searched, so a crash record left there by
  // something else would fail this as well.
  EXPECT_EQ(log.find("CRASH_EVENT"), std::string::npos);
}

}  // namespace
}  // namespace velmoria::commands
