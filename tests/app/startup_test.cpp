// The built launcher run as a real process in a temporary installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/webview_environment.hpp"
#include "support/test_support.hpp"

namespace velmoria::app {
namespace {

using velmoria::testing::log_lines_without_times;
using velmoria::testing::read_text;
using velmoria::testing::run_to_end;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;
namespace fs = std::filesystem;

// Each test gets a fresh instance, and with it a temporary folder holding its own copy of the
// launcher, so logs and mode files from one test cannot reach another. TempDir is a member and
// therefore exists before the constructor body fills it.
class LauncherProcess : public ::testing::Test {
 protected:
  LauncherProcess() {
    fs::create_directories(folder / "install");
    fs::copy_file(VELMORIA_LAUNCHER, launcher());
    write_text(folder / "install/scripts/run-usa.ps1", "exit 0\n");
  }

  fs::path install() const { return folder / "install"; }
  fs::path launcher() const { return folder / "install/velmoria-launcher"; }

  velmoria::testing::Finished run(
      std::vector<std::string> arguments,
      std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
    platform::SpawnRequest request;
    request.program = launcher().string();
    request.arguments = std::move(arguments);
    request.working_dir = install();
    // These entries have no value, to keep the display and WebView settings of the machine running
    // the tests out of the child. With a display the window could open, and the expected exit code
    // 101 would not come.
    request.environment = {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"VELMORIA_WEBVIEW_MODE", std::nullopt},
                           {"VELMORIA_CHROMIUM_LOG", std::nullopt},
                           {std::string(browser_arguments_variable), std::nullopt}};
    // The caller's entries come after the defaults, so a name can occur twice:
    // VELMORIA_WEBVIEW_MODE first without a value, then as " none ". The tests count on the later
    // one winning.
    request.environment.insert(request.environment.end(), environment.begin(), environment.end());
    return run_to_end(request);
  }

  std::vector<std::string> log() const {
    return log_lines_without_times(read_text(install() / "launcher-debug.log"));
  }

  TempDir folder;
};

// These runs have no display, so after the start-up sequence the shell cannot
// open its window: a panic on the main thread, reported on standard error, and
// exit code 101.
constexpr std::string_view no_window =
    "Velmoria Launcher Error: PANIC: thread 'main' failed in the body started at ";

TEST_F(LauncherProcess, WritesNoLogWithoutADebugSwitch) {
  // Neither spelling is a debug switch: the value form and the slash form are passed over, unlike
  // --debug, --Debug and -dev in the tests below.
  const auto result = run({"--debug=1", "/debug"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(101)) << result.err;
  EXPECT_TRUE(result.err.starts_with(no_window)) << result.err;
  EXPECT_NE(result.err.find("cannot build the launcher window: cannot open a display"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(install() / "launcher-debug.log"));
}

TEST_F(LauncherProcess, DebugRunWritesTheBannerThenTheWebViewRecords) {
  const auto result = run({"--Debug"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(101)) << result.err;
  const std::vector<std::string> expected = {
      "[MAIN] " + std::string(50, '='),
      "[MAIN] === Velmoria Launcher Diagnostic Session Start ===",
      "[MAIN] Exe Path: " + launcher().string(),
      "[MAIN] Working Dir: " + install().string(),
      "[MAIN] Chromium Log Destination: " + (install() / "launcher-chromium.log").string(),
      "[MAIN] WebView mode: full",
      "[MAIN] Set WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: " + std::string(base_browser_arguments),
      "[MAIN] Calling velmoria_launcher_lib::run()...",
  };
  // The panic is the last record, its message on a line of its own; the shell
  // never returned.
  const auto records = log();
  // An ASSERT, because size() - 2 would wrap round for a log of fewer than two records and index
  // out of bounds.
  ASSERT_GE(records.size(), 2u);
  EXPECT_TRUE(records[records.size() - 2].starts_with("[MAIN] PANIC: thread 'main' failed"));
  EXPECT_EQ(records.back(),
            "cannot build the launcher window: cannot open a display for the launcher window");
  const auto lines = log();
  // Stops the test before begin() + 8 could pass the end. Just the first eight records are
  // compared, as the panic records follow them.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
            expected);

  // A second run appends; the first run's records stay.
  run({"-dev"});
  const auto both_runs = log();
  // The session-start line is written once per run, so two of them show that the second run did
  // not truncate the log.
  EXPECT_EQ(std::count(both_runs.begin(), both_runs.end(), expected[1]), 2);
}

TEST_F(LauncherProcess, ModeFileAndVariablesReachTheEnvironment) {
  // The first line alone decides, with its case and carriage return ignored: NoGPU becomes nogpu,
  // and minimal has no effect.
  write_text(install() / "webview-mode.txt", "NoGPU\r\nminimal\r\n");
  run({"--debug", "--chromium-log"}, {{std::string(browser_arguments_variable), "--lang=de"}});
  const auto lines = log();
  // Order matters in this exact comparison: base arguments, the mode's switch, the logging
  // switches, then what the variable already held, here --lang=de.
  const std::string expected_value = std::string(base_browser_arguments) +
                                     " --disable-gpu --enable-logging --log-file=" +
                                     (install() / "launcher-chromium.log").string() + " --lang=de";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[MAIN] WebView mode: nogpu"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[MAIN] Set WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: " + expected_value),
            lines.end());

  // Runs append to the log, so the first run's records are cleared before the next search.
  fs::remove(install() / "launcher-debug.log");
  // The mode file still says NoGPU, so this also shows that the variable takes precedence and that
  // its surrounding spaces are trimmed.
  run({"--debug"}, {{"VELMORIA_WEBVIEW_MODE", " none "}});
  const auto none_lines = log();
  EXPECT_NE(std::find(none_lines.begin(), none_lines.end(), "[MAIN] WebView mode: none"),
            none_lines.end());
  // Whole lines are compared, so nothing may follow the colon and space: mode none drops even the
  // base arguments.
  EXPECT_NE(std::find(none_lines.begin(), none_lines.end(),
                      "[MAIN] Set WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: "),
            none_lines.end());
}

// WebKitGTK's processes write their diagnostics to the standard error they
// inherit; with the Chromium log on, that is the log file (the launcher's own
// error output goes there too).
TEST_F(LauncherProcess, ChromiumLogTakesStandardError) {
  const fs::path chromium_log = install() / "launcher-chromium.log";
  const auto result = run({"--debug", "--chromium-log"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(101));
  EXPECT_EQ(result.err, "");
  const std::string written = read_text(chromium_log);
  EXPECT_TRUE(written.starts_with(no_window)) << written;

  // A later run appends.
  run({"--debug"}, {{"VELMORIA_CHROMIUM_LOG", "1"}});
  const std::string appended = read_text(chromium_log);
  // If the file had been cut short, substr would return the shorter text and the comparison would
  // fail. The length test then proves that the second run added something.
  EXPECT_EQ(appended.substr(0, written.size()), written);
  EXPECT_GT(appended.size(), written.size());
}

TEST_F(LauncherProcess, ChromiumLogIsNeverWrittenThroughASymbolicLink) {
  const fs::path elsewhere = folder / "elsewhere.txt";
  write_text(elsewhere, "kept\n");
  // The link must exist before the launcher starts, so that the log path already leads to a file
  // outside the installation.
  fs::create_symlink(elsewhere, install() / "launcher-chromium.log");
  const auto result = run({"--debug", "--chromium-log"});
  EXPECT_EQ(read_text(elsewhere), "kept\n");
  // The error output stays where it was, and the log says why.
  EXPECT_TRUE(result.err.starts_with(no_window)) << result.err;
  const auto lines = log();
  const std::string refused = "[MAIN] Cannot write the Chromium log to " +
                              (install() / "launcher-chromium.log").string() + ": ";
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) {
                           // Only the two ends are matched; the system's wording between them is
                           // left open.
                           return line.starts_with(refused) && line.ends_with("(os error 40)");
                         }),
            lines.end());
}

TEST_F(LauncherProcess, UpdateFromItsOwnFolderFallsBackToAnOrdinaryStart) {
  const auto result = run({"/update", "--debug"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(101)) << result.err;
  const auto lines = log();
  // Gives a record's position, or lines.size() when it is missing, so absence shows up as the
  // largest value.
  const auto at = [&](const std::string& record) {
    return std::find(lines.begin(), lines.end(), record) - lines.begin();
  };
  const auto mode = at("[MAIN] WebView mode: full");
  const auto detected = at("[MAIN] Update mode detected via /UPDATE flag.");
  const auto identical =
      at("[MAIN] Target dir is identical to temp dir, aborting update self-copy.");
  const auto shell = at("[MAIN] Calling velmoria_launcher_lib::run()...");
  const auto size = static_cast<long>(lines.size());
  // Presence needs testing for these two only: a missing mode or detected record would equal size
  // and fail the order tests below, since identical is known to be smaller.
  ASSERT_LT(shell, size);
  ASSERT_LT(identical, size);
  EXPECT_LT(mode, detected);
  EXPECT_LT(detected, identical);
  EXPECT_LT(identical, shell);
}

}  // namespace
}  // namespace velmoria::app
