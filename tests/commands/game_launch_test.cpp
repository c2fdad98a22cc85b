// The game launch: the runner's arguments, its check, its log and the late failure watch.
#include "commands/game_launch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/log_text.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/system.hpp"
#include "support/runner_arguments.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

using std::chrono::milliseconds;
using velmoria::testing::ProgramDoubles;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;

using Outcome = std::expected<void, std::string>;

// Readable in a failure message.
std::string describe(const Outcome& outcome) {
  // The marker text lets one EXPECT_EQ cover both outcomes, and a launch that failed unexpectedly
  // prints its whole error message instead of a bare false.
  return outcome ? std::string("<launched>") : outcome.error();
}

// The whole command line for the default settings.
std::vector<std::string> default_runner_arguments(const std::string& root) {
  // The setting arguments must come after the script path, since PowerShell passes everything
  // behind -File and its path on to the script. The path is joined to the root text as given, so a
  // test has to pass the same spelling of the root here and to the launch.
  std::vector<std::string> arguments = {"-NoLogo", "-NoProfile", "-ExecutionPolicy",
                                        "Bypass",  "-File",      root + "/scripts/run-usa.ps1"};
  std::ranges::copy(velmoria::testing::default_runner_setting_arguments(),
                    std::back_inserter(arguments));
  return arguments;
}

// Every field away from its default, each to a value no other field has, so a
// swapped or misplaced argument shows.
Settings changed_settings(const std::string& root) {
  // Some values test more than their position. "film grain" holds a space and must stay one
  // argument, "Español" must survive as UTF-8, and the two fractions differ (1.5 and 1.25) so that
  // a swap of the mouse and field of view arguments shows.
  Settings settings;
  settings.WindowSize = "2560x1440";
  settings.Fullscreen = true;
  settings.RenderScale = 2;
  settings.RenderingPath = "D3D12";
  settings.FrameRateMode = "60";
  settings.VSync = true;
  settings.PostEffect = "film grain";
  settings.Upscaler = "fsr";
  settings.SkipIntroLogos = false;
  settings.SkipCutscenes = false;
  settings.CutsceneSpeed = 10;
  settings.InputMode = "KeyboardMouse";
  settings.MouseSensitivity = 1.5;
  // No argument carries this field. It is set so that the argument test notices if one appears,
  // and so that the saved settings are compared with a value other than the default.
  settings.RecordPerformance = true;
  // Lies inside the root on purpose: the settings file keeps this absolute text, while the runner
  // is given the relative "data/usa".
  settings.GameDataRoot = root + "/data/usa";
  settings.Configuration = "Debug";
  settings.Language = "Español";
  settings.StepFix = true;
  settings.AnimSpeedFix = true;
  settings.DtSmoothing = true;
  settings.FovScale = 1.25;
  settings.PauseBlur = true;
  settings.DepthOfField = true;
  settings.Bloom = true;
  return settings;
}

// What the runner must receive for changed_settings with the same root. A switch is one element
// with its value after the colon, a text setting is a name ending in a colon followed by its value
// as a separate element, and a number follows a name without a colon. The order is the runner's
// and differs from the order in which changed_settings fills the fields.
std::vector<std::string> changed_runner_arguments(const std::string& root) {
  return {"-NoLogo",
          "-NoProfile",
          "-ExecutionPolicy",
          "Bypass",
          "-File",
          root + "/scripts/run-usa.ps1",
          "-WindowSize:",
          "2560x1440",
          "-Fullscreen:$true",
          "-VSync:$true",
          "-RenderScale",
          "2",
          "-PostEffect:",
          "film grain",
          "-Upscaler:",
          "fsr",
          "-RenderingPath:",
          "D3D12",
          "-FrameRateMode:",
          "60",
          "-InputMode:",
          "KeyboardMouse",
          "-MouseSensitivity",
          "1.5",
          "-SkipIntroLogos:$false",
          "-SkipCutscenes:$false",
          "-CutsceneSpeed",
          "10",
          "-GameDataRoot:",
          "data/usa",
          "-Language:",
          "Español",
          "-StepFix:$true",
          "-AnimSpeedFix:$true",
          "-DtSmoothing:$true",
          "-FovScale",
          "1.25",
          "-PauseBlur:$true",
          "-DepthOfField:$true",
          "-Bloom:$true",
          "-Configuration:",
          "Debug"};
}

// Comparing whole vectors checks order, count and spelling at once, so an extra, missing or moved
// argument fails just as a wrong value does.
TEST(GameLaunchArguments, ListsEverySettingButRecordPerformanceInOrder) {
  EXPECT_EQ(runner_arguments(Settings{}, "/games/velmoria"),
            default_runner_arguments("/games/velmoria"));
  EXPECT_EQ(runner_arguments(changed_settings("/games/velmoria"), "/games/velmoria"),
            changed_runner_arguments("/games/velmoria"));
}

// The text must be the shortest that reads back as the same double. 0.1 + 0.2 is not the double
// nearest to 0.3, so it needs all 17 digits, whereas 0.1 alone stays "0.1". Very large and very
// small values are written out in plain digits, never with an exponent.
TEST(GameLaunchArguments, FloatsInTheShortestFormWithoutAFractionWhenWhole) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {2.0, "2"},
      {0.5, "0.5"},
      {1.25, "1.25"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {-0.75, "-0.75"},
      {0.0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runner_float_text(c.value), c.text) << c.value;
  }
}

// A value that is absolute as stored becomes relative when it lies in the root and otherwise stays
// as it is. The comparison goes by whole folder names: "/games/velmoria-old/data" starts with the
// same letters as the root but is not inside it. A relative value is trimmed, Unicode spaces
// included, and falls back to "game-data" when nothing is left. " /games/velmoria/data" is
// relative as stored because of its leading space, so it is trimmed but not shortened.
TEST(GameLaunchArguments, GameDataFolderRelativeToTheInstallation) {
  const std::filesystem::path root = "/games/velmoria";
  const struct {
    const char* stored;
    const char* argument;
  } cases[] = {
      {"game-data", "game-data"},
      {"  game-data  ", "game-data"},
      {"\u2003data\u00a0", "data"},
      {"   ", "game-data"},
      {"", "game-data"},
      {"my data/usa", "my data/usa"},
      {"/games/velmoria/data/usa", "data/usa"},
      {"/games/velmoria/données", "données"},
      {"/games/velmoria", ""},
      {"/games/velmoria-old/data", "/games/velmoria-old/data"},
      {"/mnt/data", "/mnt/data"},
      // Absoluteness is judged on the value as stored; only relative values are trimmed.
      {"/games/velmoria/data  ", "data  "},
      {" /games/velmoria/data", "/games/velmoria/data"},
  };
  for (const auto& c : cases) {
    // The quotes in the failure message make leading and trailing spaces of the stored value
    // visible.
    EXPECT_EQ(game_data_argument(c.stored, root), c.argument) << '"' << c.stored << '"';
  }
}

// Trimming comes before the home folder is put in, and the test against the root comes after it:
// with HOME at /home/me, "~/velmoria/data" becomes /home/me/velmoria/data, which lies in the root
// /home/me/velmoria and so shortens to "data". Only "~/" is resolved; "~user/data" stays an
// ordinary relative path.
TEST(GameLaunchArguments, AGameDataFolderInTheHomeFolderIsResolved) {
  testing::ScopedEnvironment home("HOME", "/home/me");
  EXPECT_EQ(game_data_argument("~/Games/grendo", "/games/velmoria"), "/home/me/Games/grendo");
  EXPECT_EQ(game_data_argument(" ~/Games/grendo ", "/games/velmoria"), "/home/me/Games/grendo");
  EXPECT_EQ(game_data_argument("~/velmoria/data", "/home/me/velmoria"), "data");
  EXPECT_EQ(game_data_argument("~user/data", "/games/velmoria"), "~user/data");
}

TEST(GameLaunchArguments, RunnerStreamsDependOnTheMode) {
  const std::filesystem::path root = "/games/velmoria";
  // Without a log the runner's standard output is dropped and its standard error goes to a pipe,
  // which is where the text of a failure message comes from in ordinary mode.
  const auto ordinary = runner_request(Settings{}, root, std::nullopt);
  EXPECT_EQ(ordinary.program, "pwsh");
  EXPECT_EQ(ordinary.working_dir, root);
  EXPECT_EQ(ordinary.creation_flags, 0x08000200u);
  EXPECT_EQ(ordinary.stdin_stream.kind, platform::Stdio::Kind::inherit);
  EXPECT_EQ(ordinary.stdout_stream.kind, platform::Stdio::Kind::null);
  EXPECT_EQ(ordinary.stderr_stream.kind, platform::Stdio::Kind::pipe);
  EXPECT_FALSE(ordinary.stderr_to_stdout);

  // The log goes to the runner as the handles the launcher opened, never by name.
  const LaunchLog log{std::make_shared<const platform::OwnedHandle>(),
                      std::make_shared<const platform::OwnedHandle>()};
  // The request is only built here and nothing is started, so handles that hold no open file are
  // enough.
  const auto diagnostic = runner_request(Settings{}, root, log);
  EXPECT_EQ(diagnostic.creation_flags, 0x08000200u);
  EXPECT_EQ(diagnostic.stdin_stream.kind, platform::Stdio::Kind::inherit);
  EXPECT_EQ(diagnostic.stdout_stream.kind, platform::Stdio::Kind::open_file);
  // This compares pointers: the request has to share the very handle of the log. Output and errors
  // are two separate objects, so giving one stream the other's handle would fail here or at the
  // errors check below.
  EXPECT_EQ(diagnostic.stdout_stream.handle, log.output);
  EXPECT_EQ(diagnostic.stderr_stream.kind, platform::Stdio::Kind::open_file);
  EXPECT_EQ(diagnostic.stderr_stream.handle, log.errors);
  // Both streams end up in the log without one being redirected into the other, because each has
  // its own handle.
  EXPECT_FALSE(diagnostic.stderr_to_stdout);
}

// What the launch asked of the injected waits, and the runner it handed over.
// Shared with the detached hand-over thread, which may outlive a failing test.
struct EffectsRecord {
  // Guards the sleeps and the flag, which the hand-over thread may write while the test reads
  // them.
  std::mutex mutex;
  std::vector<milliseconds> sleeps;
  // Can be fulfilled once and can give out its future once, so a record serves a single launch.
  // Tests that launch in a loop put a new record in place for each case.
  std::promise<HandedOverRunner> runner;
  // Also keeps a second hand-over from setting the promise again, which would throw
  // std::future_error.
  bool handed_over = false;
};

// Each lambda holds its own copy of the shared pointer, so the record stays alive for as long as
// the launch or its thread can still call one of them.
LaunchEffects recording_effects(const std::shared_ptr<EffectsRecord>& record) {
  LaunchEffects effects;
  effects.sleep = [record](milliseconds duration) {
    {
      // Held only for the push, not for the wait below; otherwise a test asking for the sleeps or
      // the flag would block until the whole wait was over.
      std::lock_guard lock(record->mutex);
      record->sleeps.push_back(duration);
    }
    // The wait really takes place. The runner is a real child process and needs this time to fail,
    // or to prove that it keeps going.
    platform::sleep_for(duration);
  };
  effects.hand_over = [record](HandedOverRunner runner) {
    std::lock_guard lock(record->mutex);
    // Only the first runner reaches the promise; setting the flag afterwards is harmless when
    // repeated.
    if (!record->handed_over)
      record->runner.set_value(std::move(runner));
    record->handed_over = true;
  };
  return effects;
}

// What ending the launcher after a hand-over did: the boxes, the records and
// the exit codes, in order.
struct AfterLaunch {
  struct Box {
    std::string caption;
    std::string text;
  };
  std::vector<Box> boxes;
  std::vector<std::string> records;
  std::vector<int> exit_codes;

  // The lambdas keep a pointer to this object, so it has to stay in place and outlive the effects
  // it hands out.
  diagnostics::ProcessEffects effects() {
    diagnostics::ProcessEffects effects;
    effects.show_error_box = [this](const std::string& caption, const std::string& text) {
      boxes.push_back({caption, text});
    };
    effects.log = [this](std::string_view record) { records.emplace_back(record); };
    // Unlike a real exit this returns to its caller, so the test goes on, and a second exit
    // request would show up as a second entry in the list.
    effects.exit_process = [this](int code) { exit_codes.push_back(code); };
    return effects;
  }
};

// A process that has not ended yet (one that ended but was never waited for
// is a zombie, state Z).
bool still_running(platform::ProcessId id) {
  const auto stat = read_text("/proc/" + std::to_string(id) + "/stat");
  // The state letter follows the program name in parentheses. In "123 (bash) S 1" the search finds
  // index 9, and two further on, at 11, stands the S. Text without ") ", such as empty text,
  // counts as a process that is no longer running.
  const auto state = stat.find(") ");
  return state != std::string::npos && stat.size() > state + 2 && stat[state + 2] != 'Z';
}

class GameLaunch : public ::testing::Test {
 protected:
  // Reads root, so root must stay declared ahead of root_text: members are initialised in the
  // order of their declaration. The script's content does not matter here, but without the file
  // the launch stops before it starts anything.
  GameLaunch() : root_text(root.path().string()) {
    write_text(root / "scripts/run-usa.ps1", "# the runner\n");
  }
  std::expected<void, std::string> launch(const Settings& settings, bool diagnostic_mode) {
    // Uses whichever record is current at the time of the call, so a loop has to replace the
    // record before it launches.
    return launch_game(root.path(), settings, diagnostic_mode, recording_effects(record));
  }

  std::vector<milliseconds> sleeps() {
    // Returns a copy made under the lock, because the hand-over thread may still append to the
    // original.
    std::lock_guard lock(record->mutex);
    return record->sleeps;
  }
  bool handed_over() {
    std::lock_guard lock(record->mutex);
    return record->handed_over;
  }
  // The runner the launch handed over, once the hand-over thread has run.
  std::optional<HandedOverRunner> handed_over_runner() {
    // A promise gives out its future only once, so call this at most once for each record; a
    // second call would throw.
    auto runner = record->runner.get_future();
    // The time limit turns a hand-over that never comes into a failed assertion instead of a test
    // that hangs.
    if (runner.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::nullopt;
    return runner.get();
  }

  // Bash for a runner that keeps going like a game until the test's folder goes.
  std::string keeps_running() const {
    // The loop ends by itself after 600 turns of 0.1 s, about a minute, even if the folder stays.
    // Checking the folder on each turn ends it soon after the test has cleaned up, so no runner
    // lingers.
    return "for i in $(seq 1 600); do [ -d '" + root_text + "' ] || exit 0; sleep 0.1; done";
  }

  TempDir root;
  std::string root_text;
  ProgramDoubles doubles;
  std::shared_ptr<EffectsRecord> record = std::make_shared<EffectsRecord>();
};

TEST_F(GameLaunch, RunnerStillGoingAfterTheCheckIsALaunchAndIsHandedOver) {
  ::setenv("VELMORIA_LAUNCH_INHERITED", "from the launcher", 1);
  doubles.record_environment("VELMORIA_LAUNCH_INHERITED");
  // This runner outlasts the check, which is what makes the launch count as a success.
  doubles.set_behaviour(keeps_running());
  const Settings settings = changed_settings(root_text);

  ASSERT_EQ(describe(launch(settings, false)), "<launched>");

  auto runner = handed_over_runner();
  ASSERT_TRUE(runner);
  // The 1500 ms are the check itself. The 300 ms belong to a successful launch alone; a runner
  // that fails within the check leaves only the first entry. The list is read after the hand-over
  // has arrived, when both waits have been recorded.
  EXPECT_EQ(sleeps(), (std::vector<milliseconds>{milliseconds(1500), milliseconds(300)}));
  EXPECT_TRUE(still_running(runner->child.id()));
  ::unsetenv("VELMORIA_LAUNCH_INHERITED");

  const auto calls = doubles.calls();
  // An assertion rather than an expectation, since the lines below index the first call.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "pwsh");
  EXPECT_EQ(calls[0].arguments, changed_runner_arguments(root_text));
  // The canonical form resolves links in the temporary folder's path, so that the comparison does
  // not depend on how that path is spelled.
  EXPECT_EQ(calls[0].working_dir, std::filesystem::canonical(root.path()));
  EXPECT_EQ(calls[0].environment,
            std::vector<std::string>{"VELMORIA_LAUNCH_INHERITED=from the launcher"});
  // Compares the whole structure, so it also covers RecordPerformance, which no argument carries,
  // and the data folder, which is stored as the absolute path and not as the shortened argument.
  EXPECT_EQ(load_settings(root.path()), (std::expected<Settings, std::string>(settings)));
  EXPECT_FALSE(std::filesystem::exists(root / "private/launcher-launch.log"));
}

TEST_F(GameLaunch, DefaultSettingsReachTheRunnerInDiagnosticModeToo) {
  doubles.set_behaviour(keeps_running());
  ASSERT_EQ(describe(launch(Settings{}, true)), "<launched>");
  ASSERT_TRUE(handed_over_runner());
  const auto calls = doubles.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, default_runner_arguments(root_text));
  EXPECT_TRUE(std::filesystem::exists(root / "private/launcher-launch.log"));
}

TEST_F(GameLaunch, RunnerEndingWithinTheCheckIsAFailedStart) {
  // The status brings its own wording, so the full text reads "(exit status exit code: 1)" or
  // "(exit status signal: 9 (SIGKILL))".
  const std::string header = "Game failed to start (exit status ";
  // Takes the place of the runner's text when it wrote nothing, or nothing that is valid UTF-8.
  const std::string silent = "PowerShell process terminated unexpectedly.";
  const struct {
    const char* name;
    bool diagnostic_mode;
    const char* behaviour;
    std::string message;
    std::optional<std::string> launch_log;  // its content afterwards; nullopt: no file
  } cases[] = {
      {"ordinary: standard error reported, standard output dropped", false,
       R"(echo "progress on stdout"; printf '  Cannot find grendo.exe\r\n' >&2; exit 1)",
       header + "exit code: 1):\n\nCannot find grendo.exe", std::nullopt},
      {"ordinary: nothing written", false, "exit 1", header + "exit code: 1):\n\n" + silent,
       std::nullopt},
      {"ordinary: exit code 0 is a failure all the same", false, R"(echo "game closed" >&2)",
       header + "exit code: 0):\n\ngame closed", std::nullopt},
      {"ordinary: invalid UTF-8 counts as nothing", false, R"(printf 'bad \xff\n' >&2; exit 4)",
       header + "exit code: 4):\n\n" + silent, std::nullopt},
      {"ordinary: failing a second after its start, in colour", false,
       R"(sleep 1; printf '\e[31;1mWrite-Error: Cannot find grendo.exe\e[0m\n' >&2; exit 1)",
       header + "exit code: 1):\n\nWrite-Error: Cannot find grendo.exe", std::nullopt},
      {"ordinary: ended by a signal", false, "kill -9 $$",
       header + "signal: 9 (SIGKILL)):\n\n" + silent, std::nullopt},
      {"diagnostic: both streams in one log, in order", true,
       R"(echo "out one"; echo "err two" >&2; echo "out three"; exit 3)",
       header + "exit code: 3):\n\nout one\nerr two\nout three", "out one\nerr two\nout three\n"},
      {"diagnostic: nothing written", true, "exit 2", header + "exit code: 2):\n\n" + silent, ""},
      {"diagnostic: the log keeps the colours, the message has none", true,
       R"(printf '\e]0;title\a\e[33mWARNING\e[0m\r\n\e[31;1mfailed\e[0m\n' >&2; exit 1)",
       header + "exit code: 1):\n\nWARNING\nfailed",
       "\x1b]0;title\a\x1b[33mWARNING\x1b[0m\r\n\x1b[31;1mfailed\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto log = root / "private/launcher-launch.log";
    // An ordinary launch must be shown not to create a log, so whatever the case before left has
    // to go first.
    std::filesystem::remove_all(root / "private");
    // The old content is longer than anything these runners write, so a log that was overwritten
    // without being emptied would keep a visible tail. The silent case expects an empty file.
    if (c.diagnostic_mode)
      write_text(log, "a longer log left over from the previous launch\n");
    doubles.set_behaviour(c.behaviour);
    record = std::make_shared<EffectsRecord>();

    EXPECT_EQ(describe(launch(Settings{}, c.diagnostic_mode)), c.message);
    // One single wait, with no polling in between. A runner that fails after one second is
    // therefore still caught by the check, being over before the 1500 ms are.
    EXPECT_EQ(sleeps(), std::vector<milliseconds>{milliseconds(1500)});
    EXPECT_FALSE(handed_over());
    if (c.launch_log) {
      // The log keeps the exact bytes, with colour codes, carriage returns and the last line feed,
      // while the message above has them stripped and is trimmed at both ends.
      EXPECT_EQ(read_text(log), *c.launch_log);
    } else {
      EXPECT_FALSE(std::filesystem::exists(log));
    }
  }
}

// After the hand-over: a runner that fails later than the check is still a
// failed start, told in an error box; one that ends well or runs on is not.
TEST_F(GameLaunch, ARunnerFailingAfterTheHandOverIsShownInABoxAndTheLauncherEndsWithOne) {
  // The check and the short wait after it take 1.5 s + 0.3 s = 1.8 s, so a runner that sleeps for
  // 3 s is handed over first and fails only while it is being watched.
  const std::string header = "Game failed to start (exit status ";
  std::string hundred_lines;
  std::string last_forty;
  for (int i = 1; i <= 100; ++i) {
    hundred_lines += "line " + std::to_string(i) + "\n";
    if (i > 60)
      last_forty += "line " + std::to_string(i) + (i < 100 ? "\n" : "");
  }
  const struct {
    const char* name;
    bool diagnostic_mode;
    std::string behaviour;
    std::optional<std::string> box;  // nullopt: no box, exit code 0
  } cases[] = {
      {"failing at 3 s, in colour as PowerShell 7 writes its errors", false,
       R"(echo "progress"; sleep 3; printf '\e[31;1mWrite-Error: Cannot find grendo.exe\e[0m\r\n' >&2; exit 1)",
       header + "exit code: 1):\n\nWrite-Error: Cannot find grendo.exe"},
      {"failing at 3 s without a word", false, "sleep 3; exit 7",
       header + "exit code: 7):\n\nPowerShell process terminated unexpectedly."},
      {"failing at 3 s in diagnostic mode: the launch log's last lines", true,
       "sleep 3; printf '" + hundred_lines + "'; exit 2",
       header + "exit code: 2):\n\n" + last_forty},
      // Far more than a pipe holds, written after the check: the runner must
      // not block on it, and only whole lines of the newest part are shown.
      {"failing at 3 s after a flood on standard error", false,
       R"(sleep 2; head -c 300000 /dev/zero | tr '\0' x >&2; printf '\nlast words\n' >&2; sleep 1; exit 3)",
       header + "exit code: 3):\n\nlast words"},
      {"exiting with 0 at 3 s", false, R"(sleep 3; echo "game closed" >&2)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doubles.set_behaviour(c.behaviour);
    // A new promise and an empty flag for this case; the record of the case before has already
    // been used up.
    record = std::make_shared<EffectsRecord>();
    ASSERT_EQ(describe(launch(Settings{}, c.diagnostic_mode)), "<launched>");
    auto runner = handed_over_runner();
    ASSERT_TRUE(runner);

    AfterLaunch after;
    // Runs on the test's own thread and returns once the runner has ended or the watch is over, so
    // everything is recorded when the checks begin. The cases need a watch that reaches past the
    // third second. The runner is moved in and must not be used afterwards.
    end_after_hand_over(std::move(*runner), "Velmoria Launcher", late_failure_watch,
                        after.effects());
    if (c.box) {
      ASSERT_EQ(after.boxes.size(), 1u);
      EXPECT_EQ(after.boxes[0].caption, "Velmoria Launcher");
      EXPECT_EQ(after.boxes[0].text, *c.box);
      // The log record is the box text with its line feeds escaped, so a message of forty lines
      // stays one record. The unlimited length keeps the expected text from being shortened.
      EXPECT_EQ(after.records, std::vector<std::string>{
                                   "Game runner failed after the hand-over: " +
                                   diagnostics::log_text(*c.box, diagnostics::LineFeeds::escaped,
                                                         std::numeric_limits<std::size_t>::max())});
      // The launcher ends with 1 whatever the runner's own code was; the cases use 1, 7, 2 and 3.
      EXPECT_EQ(after.exit_codes, std::vector<int>{1});
    } else {
      EXPECT_TRUE(after.boxes.empty());
      // The runner in this case does write to standard error, but with exit code 0 that text is
      // neither shown nor logged.
      EXPECT_TRUE(after.records.empty());
      EXPECT_EQ(after.exit_codes, std::vector<int>{0});
    }
  }
}

TEST_F(GameLaunch, ARunnerStillGoingWhenTheWatchEndsIsLeftRunning) {
  doubles.set_behaviour(keeps_running());
  ASSERT_EQ(describe(launch(Settings{}, false)), "<launched>");
  auto runner = handed_over_runner();
  ASSERT_TRUE(runner);
  // Taken now because the runner is moved away below, and the process has to be looked up after
  // that.
  const auto id = runner->child.id();

  AfterLaunch after;
  // A watch shorter than the launcher's, so that the test need not wait it out.
  end_after_hand_over(std::move(*runner), "Velmoria Launcher", milliseconds(1000), after.effects());
  EXPECT_TRUE(after.boxes.empty());
  EXPECT_EQ(after.exit_codes, std::vector<int>{0});
  // The end of the watch must not take the game down with it: the process has to survive both the
  // call and the handle moved into it.
  EXPECT_TRUE(still_running(id));
}

TEST_F(GameLaunch, DiagnosticModeCreatesTheMissingPrivateFolderForItsLog) {
  doubles.set_behaviour(R"(echo "written to the log"; exit 1)");
  EXPECT_EQ(describe(launch(Settings{}, true)),
            "Game failed to start (exit status exit code: 1):\n\nwritten to the log");
  // The message loses the final line feed, the log file keeps it.
  EXPECT_EQ(read_text(root / "private/launcher-launch.log"), "written to the log\n");
}

TEST_F(GameLaunch, FailuresBeforeTheStartLeaveNothingRunning) {
  Settings settings;
  // The surrounding spaces are trimmed only for the runner's argument. The settings file has to
  // give them back as typed, which the comparison after the first launch checks.
  settings.GameDataRoot = "  custom data  ";

  // Settings are saved even when the runner script turns out to be missing.
  std::filesystem::remove(root / "scripts/run-usa.ps1");
  EXPECT_EQ(describe(launch(settings, false)),
            "Runner script not found at: " + root_text + "/scripts/run-usa.ps1");
  EXPECT_EQ(load_settings(root.path()), (std::expected<Settings, std::string>(settings)));
  // Puts the script back so that the next launch gets past that check and reaches the missing
  // program.
  write_text(root / "scripts/run-usa.ps1", "# the runner\n");

  doubles.remove("pwsh");
  EXPECT_EQ(describe(launch(settings, false)),
            "Failed to spawn runner process: " + platform::os_error_text(ENOENT));

  // A folder where the log belongs.
  std::filesystem::create_directories(root / "private/launcher-launch.log/inside");
  // The program is still missing at this point, so getting the log's error instead of the spawn
  // error shows that the log is created before the runner is started.
  EXPECT_EQ(describe(launch(settings, true)),
            "Failed to create launch log: " + platform::os_error_text(EISDIR));

  // Covers all three launches above: none of them ran a program, waited for the check or handed
  // anything over.
  EXPECT_TRUE(doubles.calls().empty());
  EXPECT_TRUE(sleeps().empty());
  EXPECT_FALSE(handed_over());
}

TEST_F(GameLaunch, SettingsThatCannotBeSavedStartNothing) {
  // A file where the settings folder belongs.
  write_text(root / "private", "not a folder");
  doubles.set_behaviour(keeps_running());
  // Saving directly gives the error text to expect, so the test does not depend on its wording.
  // The launch has to pass the same text on unchanged.
  const auto saved = save_settings(root.path(), Settings{});
  // Must hold before error() is read below, which is only allowed on a failed result.
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(describe(launch(Settings{}, false)), saved.error());
  EXPECT_TRUE(doubles.calls().empty());
  EXPECT_FALSE(handed_over());
}

// A file of somebody else's that links planted at the log's name point to.
struct Victim {
  std::filesystem::path path;
  std::string text = "somebody else's file\n";
};

TEST_F(GameLaunch, TheLaunchLogIsMadeOnceAndALinkSwappedInAtItsNameLeadsNowhere) {
  const Victim victim{root / "victim"};
  write_text(victim.path, victim.text);
  const auto log_path = root / "private/launcher-launch.log";
  std::filesystem::create_directories(log_path.parent_path());
  // Planted before the launch: the log replaces the link.
  std::filesystem::create_symlink(victim.path, log_path);
  auto log = create_launch_log(root.path());
  ASSERT_TRUE(log.has_value()) << log.error();
  // symlink_status looks at the entry itself. A plain status call would follow the link and report
  // a regular file even if the link were still there.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log_path)));

  // Swapped in between the log's creation and the runner's start.
  std::filesystem::rename(log_path, root / "private/moved.log");
  std::filesystem::create_symlink(victim.path, log_path);
  doubles.set_behaviour(R"(echo "out one"; echo "err two" >&2)");
  // The handles in the log refer to the file that was just renamed, so the name, now a link to the
  // victim, plays no part in where the runner writes.
  auto child = platform::spawn(runner_request(Settings{}, root.path(), *log));
  ASSERT_TRUE(child.has_value()) << child.error();
  // The runner has to be finished before the files are read, or its output could still be
  // incomplete.
  ASSERT_TRUE(child->wait().has_value());

  EXPECT_EQ(read_text(victim.path), victim.text);
  // A rename moves the name and leaves the open file alone, so the output follows it. Both lines
  // are there in order, so the two handles do not overwrite each other.
  EXPECT_EQ(read_text(root / "private/moved.log"), "out one\nerr two\n");
  // Reading through the launcher's own handle gives the whole content from the beginning, whatever
  // the log's name points to by now.
  EXPECT_EQ(platform::read_open_file(log->output->get()).value(), "out one\nerr two\n");
}

TEST_F(GameLaunch, AFailedStartReportsWhatTheRunnerWroteNotWhatIsNowAtTheLogsName) {
  const Victim victim{root / "victim"};
  write_text(victim.path, victim.text);
  const std::string log = root_text + "/private/launcher-launch.log";
  // The runner itself (or anyone while it runs) swaps the name.
  doubles.set_behaviour("mv '" + log + "' '" + log + ".moved'; ln -s '" + victim.path.string() +
                        "' '" + log + "'; echo 'the runner said this'; exit 5");
  // The runner renames its log and puts a link in its place before it writes. The message still
  // quotes its output, because the launch reads the log back through the handle and not by name.
  EXPECT_EQ(describe(launch(Settings{}, true)),
            "Game failed to start (exit status exit code: 5):\n\nthe runner said this");
  EXPECT_EQ(read_text(victim.path), victim.text);
  EXPECT_EQ(read_text(log + ".moved"), "the runner said this\n");
}

TEST_F(GameLaunch, ASettingNoArgumentCanCarryIsRefusedAndTheStoredFileKept) {
  write_text(settings_file_path(root.path()), R"({"Bloom": true})");
  Settings settings;
  // The explicit length is needed: 4 letters, the NUL and 3 more letters make 8. Built from the
  // literal alone, the string would stop at the NUL and be a plain "Engl".
  settings.Language = std::string("Engl\0ish", 8);
  doubles.set_behaviour(keeps_running());
  EXPECT_EQ(describe(launch(settings, true)),
            "`Language` holds a NUL character, which no program argument can carry");
  // The refusal comes before the settings are saved. Diagnostic mode is on so that the missing log
  // further down also shows that it comes before the log is created.
  EXPECT_EQ(read_text(settings_file_path(root.path())), R"({"Bloom": true})");
  EXPECT_TRUE(doubles.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(root / "private/launcher-launch.log"));
  EXPECT_FALSE(handed_over());
}

}  // namespace
}  // namespace velmoria::commands
