// Running installation scripts: arguments, lines, streams and failures, against doubles.
#include "build/script_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "build/build_test_support.hpp"
#include "support/recording_event_sink.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using testing::case_name;
using testing::ProgramDoubles;
using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;
using Lines = std::vector<std::string>;

// An installation with one script, whose "PowerShell" is the pwsh double. The
// root's name holds a blank, so the script path does too.
class ScriptRunner : public ::testing::Test {
 protected:
  // temp_ has to be declared before root_, which is built from it. The script only needs to exist:
  // the double runs the behaviour set by the test and not this text.
  ScriptRunner() : root_(temp_ / "launcher root") {
    write_text(root_ / "scripts" / "stage.ps1", "# run by the pwsh double\n");
  }

  // The behaviour is shell code for the double and has to be set before the script starts. The
  // error text, if any, comes back unchanged for the test to compare.
  std::expected<void, std::string> run(std::string_view behaviour, const Lines& arguments = {}) {
    doubles_.set_behaviour(behaviour);
    return run_script(root_, sink_, "stage.ps1", arguments);
  }
  // The flag picks the stream: false for standard output, true for the error stream, whose lines
  // carry the prefix "[stderr] ".
  Lines out() const { return testing::stream_lines_of(*sink_, false); }
  Lines err() const { return testing::stream_lines_of(*sink_, true); }
  std::string script() const { return (root_ / "scripts" / "stage.ps1").string(); }

  TempDir temp_;
  std::filesystem::path root_;
  ProgramDoubles doubles_;
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

TEST_F(ScriptRunner, StartsPowerShellWithTheFixedArgumentsThenTheScriptsInTheRoot) {
  ::setenv("VELMORIA_RUNNER_INHERITED", "from the launcher", 1);
  // Asks the double to note this variable with each call, which shows that the child gets the
  // launcher's own environment.
  doubles_.record_environment("VELMORIA_RUNNER_INHERITED");
  // Values that a shell or a joined command line would split, drop or change: a blank, an empty
  // string, a quote, a tab and a dollar sign. They must arrive one for one.
  const Lines arguments = {"-Path",         "with blank", "",
                           "quote\"inside", "tab\there",  "-Switch:$false"};
  ASSERT_TRUE(run(":", arguments).has_value());

  const auto calls = doubles_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "pwsh");
  Lines expected = {"-NoLogo", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File", script()};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(calls[0].arguments, expected);
  // The expected folder has its links resolved, since the temporary folder may itself be reached
  // through one.
  EXPECT_EQ(calls[0].working_dir, std::filesystem::canonical(root_));
  EXPECT_EQ(calls[0].environment, Lines{"VELMORIA_RUNNER_INHERITED=from the launcher"});
  ::unsetenv("VELMORIA_RUNNER_INHERITED");
}

TEST_F(ScriptRunner, SilentScriptSucceedsWithoutEvents) {
  EXPECT_TRUE(run("exit 0").has_value());
  // Success is told by the result alone; the runner adds no event of its own for a start or an
  // end.
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(ScriptRunner, MissingScriptFailsWithItsJoinedPathAndStartsNothing) {
  // This script was not made by the fixture, which writes only stage.ps1.
  const auto result = run_script(root_, sink_, "extract-iso.ps1", {});
  EXPECT_EQ(result,
            std::unexpected("Script not found: " + root_.string() + "/scripts/extract-iso.ps1"));

  // A base folder ending in a separator gets no second one.
  const auto with_slash = run_script(root_.string() + "/", sink_, "build-usa.ps1", {});
  EXPECT_EQ(with_slash,
            std::unexpected("Script not found: " + root_.string() + "/scripts/build-usa.ps1"));

  // Checked after both attempts: the missing file is noticed before PowerShell is started, and the
  // failure is told only through the result.
  EXPECT_TRUE(doubles_.calls().empty());
  EXPECT_TRUE(sink_->events().empty());
}

TEST_F(ScriptRunner, AnythingAtTheScriptPathCountsAsTheScript) {
  // The check is for something at the path, not for a regular file. A folder therefore gets as far
  // as PowerShell, and the double ends with success.
  std::filesystem::create_directories(root_ / "scripts" / "folder.ps1");
  EXPECT_TRUE(run_script(root_, sink_, "folder.ps1", {}).has_value());
  EXPECT_EQ(doubles_.calls().size(), 1u);
}

TEST_F(ScriptRunner, MissingPowerShellFailsToSpawnNamingTheScript) {
  doubles_.remove("pwsh");
  // Nothing but the doubles' folder: a PowerShell installed on this machine
  // must not be found either. The doubles restore PATH.
  ::setenv("PATH", doubles_.bin().c_str(), 1);
  // The script is there, so the failure comes from starting the program. The message still names
  // the script, followed by the system's error and its number.
  EXPECT_EQ(run_script(root_, sink_, "stage.ps1", {}),
            std::unexpected(
                std::string("Failed to spawn stage.ps1: No such file or directory (os error 2)")));
  EXPECT_TRUE(sink_->events().empty());
}

struct ExitCase {
  const char* name;
  const char* behaviour;
  // The whole text of the failure, compared exactly.
  std::optional<std::string> error;  // std::nullopt: success
};

// GoogleTest prints the case by its name with this, instead of showing its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

// ScriptRunner is already a test class, so only the parameter interface is added. TestWithParam
// would bring in a second copy of the test base.
class ScriptRunnerExit : public ScriptRunner, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ScriptRunnerExit, TurnsTheExitStatusIntoTheResultAfterEveryLine) {
  const auto result = run(GetParam().behaviour);
  if (GetParam().error)
    EXPECT_EQ(result, std::unexpected(*GetParam().error));
  else
    EXPECT_TRUE(result.has_value());
  // Both streams are drained before the status is looked at.
  EXPECT_EQ(out(), Lines{"last words"});
  // Expected for failures too: output written just before a bad end, even by a killed process,
  // still has to reach the sink.
  EXPECT_EQ(err(), Lines{"[stderr] on the way out"});
}

// Each behaviour writes the same two lines and differs only in how it ends, so one test body can
// check them all. In the last one the shell sends signal 9 to itself.
INSTANTIATE_TEST_SUITE_P(
    ScriptRunner, ScriptRunnerExit,
    ::testing::Values(
        ExitCase{"Zero", "echo 'last words'; echo 'on the way out' >&2; exit 0", std::nullopt},
        ExitCase{"One", "echo 'last words'; echo 'on the way out' >&2; exit 1",
                 "stage.ps1 exited with status: exit code: 1"},
        ExitCase{"TwoHundredFiftyFive", "echo 'last words'; echo 'on the way out' >&2; exit 255",
                 "stage.ps1 exited with status: exit code: 255"},
        // POSIX only: a child ended by a signal has no exit code.
        ExitCase{"KilledBySignal", "echo 'last words'; echo 'on the way out' >&2; kill -9 $$",
                 "stage.ps1 exited with status: signal: 9 (SIGKILL)"}),
    case_name<ExitCase>);

// One shell behaviour and the lines expected from each stream. The streams are listed apart
// because the order between them is not fixed.
struct StreamCase {
  const char* name;
  std::string behaviour;
  Lines out;
  Lines err;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class ScriptRunnerStreaming : public ScriptRunner,
                              public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ScriptRunnerStreaming, SendsEachLineOfEachStream) {
  // Each behaviour has to end with status 0, which here is the status of its last command.
  ASSERT_TRUE(run(GetParam().behaviour).has_value());
  EXPECT_EQ(out(), GetParam().out);
  EXPECT_EQ(err(), GetParam().err);
}

// Lines that are filled with one letter, built in the shell without a loop.
std::string letters(char letter, int count) {
  // printf pads an empty string to the wanted width with blanks and tr turns them into the letter:
  // for 'x' and 3 the shell first gets three blanks, then "xxx".
  return "$(printf '%*s' " + std::to_string(count) + " '' | tr ' ' " + letter + ")";
}

// A line loses one carriage return, and only directly before its line feed: "two\r\r\n" gives
// "two\r", and a last line without a line feed keeps its own. A line with invalid UTF-8 is left
// out whole while its neighbours stay. In the long case, 8191 letters put the two bytes of
// "\xc3\xa9" at 8192 and 8193 of their line, so a cut after 8192 bytes falls inside the character;
// the next line does the same to "\r\n".
INSTANTIATE_TEST_SUITE_P(
    ScriptRunner, ScriptRunnerStreaming,
    ::testing::Values(
        StreamCase{"CrLfLineEnds",
                   R"(printf 'one\r\ntwo\r\n'; printf 'warning\r\n' >&2)",
                   {"one", "two"},
                   {"[stderr] warning"}},
        StreamCase{"CrElsewhereStays",
                   R"(printf '10%%\r20%%\n'; printf 'two\r\r\n'; printf 'a\rb\n' >&2)",
                   {"10%\r20%", "two\r"},
                   {"[stderr] a\rb"}},
        StreamCase{"EmptyLineOnEachStream",
                   R"(printf 'before\n\nafter\n'; printf '\n' >&2)",
                   {"before", "", "after"},
                   {"[stderr] "}},
        StreamCase{"LastLineWithoutLineFeed",
                   R"(printf 'first\nlast'; printf 'err last\r' >&2)",
                   {"first", "last"},
                   {"[stderr] err last\r"}},
        StreamCase{"InvalidUtf8LineDroppedWhole",
                   R"(printf 'good\n\xe9t\xe9\nafter\ncaf\xc3\xa9\ncut \xc3\n';)"
                   R"(printf 'e1\n\xff\ne2\n' >&2)",
                   {"good", "after", "caf\xc3\xa9"},
                   {"[stderr] e1", "[stderr] e2"}},
        StreamCase{"LinesLongerThanTheBuffer",
                   "long=" + letters('x', 20000) + "; a=" + letters('a', 8191) +
                       R"(; printf '%s\n%s\xc3\xa9\n%s\r\nshort\n' "$long" "$a" "$a";)"
                       R"( printf '%s' "$long" >&2)",
                   {std::string(20000, 'x'), std::string(8191, 'a') + "\xc3\xa9",
                    std::string(8191, 'a'), "short"},
                   {"[stderr] " + std::string(20000, 'x')}},
        StreamCase{"ManyLinesKeepTheirOrder", R"(seq 1 3000; seq 1 3000 >&2)",
                   [] {
                     // Numbered lines show a lost, doubled or swapped one at once. The order is
                     // checked within each stream only.
                     Lines lines;
                     for (int i = 1; i <= 3000; ++i)
                       lines.push_back(std::to_string(i));
                     return lines;
                   }(),
                   [] {
                     Lines lines;
                     for (int i = 1; i <= 3000; ++i)
                       lines.push_back("[stderr] " + std::to_string(i));
                     return lines;
                   }()}),
    case_name<StreamCase>);

TEST_F(ScriptRunner, WaitsForABackgroundChildHoldingTheStreams) {
  // The script ends at once, but its background child keeps both pipes open for another second.
  // The runner has to read to the end of the streams and not stop at the script's exit, or the two
  // late lines would be missing.
  const auto result = run(R"(
    ( sleep 1; echo 'background done'; echo 'background error' >&2 ) &
    echo 'script done'
    exit 0)");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(out(), (Lines{"script done", "background done"}));
  EXPECT_EQ(err(), Lines{"[stderr] background error"});
}

}  // namespace
}  // namespace velmoria::build
