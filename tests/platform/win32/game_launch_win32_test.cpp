// The launch's watch of its runner on Windows: the runner is the recording
// double in Windows PowerShell's own place (planted there under Wine), timed by
// its own sleep.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/game_launch.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::commands {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::win32::beside_tests;
using testing::win32::ScopedVariable;
using testing::win32::TempFolder;

// The runner handed over by the launch's thread, which may outlive a failing test.
struct HandOver {
  // Guards the flag and the one fulfilment of the promise, since the callback runs on the launch's
  // thread.
  std::mutex mutex;
  std::promise<HandedOverRunner> runner;
  // A promise can be fulfilled once and throws on a second attempt. The flag makes any further
  // hand-over a no-op.
  bool done = false;
};

// Records what the code under test would do to the process. The callbacks capture this object's
// address, so it has to stay alive and in place while they are in use.
struct Effects {
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<int> exit_codes;
  diagnostics::ProcessEffects effects() {
    diagnostics::ProcessEffects effects;
    effects.show_error_box = [this](const std::string& caption, const std::string& text) {
      boxes.emplace_back(caption, text);
    };
    effects.log = [](std::string_view) {};
    // Returns instead of ending the process, so the test can go on and compare the whole list,
    // which also shows that exit was asked for exactly once.
    effects.exit_process = [this](int code) { exit_codes.push_back(code); };
    return effects;
  }
};

class Win32GameLaunch : public ::testing::Test {
 protected:
  Win32GameLaunch()
      : powershell_(beside_tests(L"program_double_win32.exe")),
        record_(L"VELMORIA_DOUBLE_RECORD", (temp_ / "calls").wstring()) {}

  // Skipping here keeps the test body from running as well. The script needs no real content,
  // because the planted double plays the runner in place of PowerShell.
  void SetUp() override {
    if (!powershell_.planted())
      GTEST_SKIP() << "the runner double stands in for Windows PowerShell only under Wine";
    fs::create_directories(root() / "scripts");
    std::ofstream(root() / "scripts" / "run-usa.ps1") << "# the runner\n";
  }

  fs::path root() const { return temp_ / "installation"; }

  // The runner's part: what it writes to standard error, how long it runs, its exit code.
  void runner_plays(const std::string& error_text, int sleep_ms, const std::wstring& exit_code) {
    // Binary mode keeps the escape sequences and line endings as given. The temporary stream
    // closes at the end of the statement, so the text is complete before a runner can start.
    std::ofstream(temp_ / "stderr.txt", std::ios::binary) << error_text;
    // emplace destroys an earlier variable before it builds the new one, so a test may call this
    // again for each of its cases.
    err_.emplace(L"VELMORIA_DOUBLE_STDERR", (temp_ / "stderr.txt").wstring());
    sleep_.emplace(L"VELMORIA_DOUBLE_SLEEP_MS", std::to_wstring(sleep_ms));
    exit_.emplace(L"VELMORIA_DOUBLE_EXIT", exit_code);
  }

  // Each launch gets a fresh HandOver, and the callback owns a share of it. A late hand-over from
  // an earlier launch therefore reaches its own state, not that of the next launch.
  std::expected<void, std::string> launch(bool diagnostic_mode) {
    hand_over_ = std::make_shared<HandOver>();
    LaunchEffects effects;
    effects.sleep = [](milliseconds duration) { platform::sleep_for(duration); };
    effects.hand_over = [state = hand_over_](HandedOverRunner runner) {
      std::lock_guard lock(state->mutex);
      if (!state->done)
        state->runner.set_value(std::move(runner));
      state->done = true;
    };
    return launch_game(root(), Settings{}, diagnostic_mode, effects);
  }

  // Call this once per launch, because a promise gives out its future a single time. If nothing
  // arrives within 30 seconds the result is empty, and the test fails instead of hanging.
  std::optional<HandedOverRunner> handed_over() {
    auto runner = hand_over_->runner.get_future();
    if (runner.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::nullopt;
    return runner.get();
  }

  // Must stay the first member: members are built in declaration order, and record_ is initialised
  // from this folder's path. It is also destroyed last, after the members that follow it.
  TempFolder temp_;
  testing::win32::PlantedWindowsPowerShell powershell_;
  ScopedVariable record_;
  std::optional<ScopedVariable> err_, sleep_, exit_;
  std::shared_ptr<HandOver> hand_over_;
};

TEST_F(Win32GameLaunch, ARunnerFailingWithinTheCheckIsTheLaunchsError) {
  // The runner ends after one second, while the launch is still checking it, so the error comes
  // back from launch_game itself. The expected text has lost the colour sequences and the trailing
  // line ending.
  runner_plays("\x1b[31;1mWrite-Error: default.xex not found\x1b[0m\r\n", 1000, L"1");
  const auto launched = launch(false);
  ASSERT_FALSE(launched);
  EXPECT_EQ(
      launched.error(),
      "Game failed to start (exit status exit code: 1):\n\nWrite-Error: default.xex not found");
}

TEST_F(Win32GameLaunch, ARunnerFailingAfterTheHandOverIsShownInABox) {
  // An empty box stands for the quiet end: no box is shown and the process exits with 0.
  const struct {
    const char* name;
    bool diagnostic_mode;
    std::wstring exit_code;
    std::optional<std::string> box;
  } cases[] = {
      {"ordinary", false, L"0xc0000005",
       "Game failed to start (exit status exit code: 0xc0000005):\n\nWrite-Error: grendo.exe "
       "crashed"},
      {"diagnostic: the launch log", true, L"3",
       "Game failed to start (exit status exit code: 3):\n\nWrite-Error: grendo.exe crashed"},
      {"exit code 0", false, L"0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three seconds must outlast the launch's own check. A runner that ended sooner would make
    // launch() fail, and the watch after the hand-over would not be reached.
    runner_plays("\x1b[31;1mWrite-Error: grendo.exe crashed\x1b[0m\r\n", 3000, c.exit_code);
    ASSERT_TRUE(launch(c.diagnostic_mode));
    auto runner = handed_over();
    ASSERT_TRUE(runner);
    Effects after;
    end_after_hand_over(std::move(*runner), "Velmoria Launcher", late_failure_watch,
                        after.effects());
    if (c.box) {
      ASSERT_EQ(after.boxes.size(), 1u);
      EXPECT_EQ(after.boxes[0].first, "Velmoria Launcher");
      EXPECT_EQ(after.boxes[0].second, *c.box);
      // The launcher ends with 1 whatever the runner's code was, here 0xc0000005 or 3.
      EXPECT_EQ(after.exit_codes, std::vector<int>{1});
    } else {
      EXPECT_TRUE(after.boxes.empty());
      EXPECT_EQ(after.exit_codes, std::vector<int>{0});
    }
  }
}

TEST_F(Win32GameLaunch, ARunnerStillGoingWhenTheWatchEndsIsLeftAlone) {
  // The runner sleeps for a minute and the watch lasts one second, so the watch is certain to end
  // first.
  runner_plays("", 60000, L"0");
  ASSERT_TRUE(launch(false));
  auto runner = handed_over();
  ASSERT_TRUE(runner);
  EXPECT_EQ(watch_for_late_failure(*runner, milliseconds(1000)), std::nullopt);
  // The outer layer of the result is for errors. The empty inner value means still running, so the
  // watch did not end the child.
  EXPECT_EQ(runner->child.try_wait().value(), std::nullopt);
  // The test's own folder must go: the runner works in it.
  ASSERT_TRUE(runner->child.kill());
  (void)runner->child.wait();
}

}  // namespace
}  // namespace velmoria::commands
