// The game launch: the runner script, its arguments from the settings, its log and hand-over.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/settings.hpp"
#include "diagnostics/process_effects.hpp"
#include "platform/process.hpp"

namespace velmoria::commands {

inline constexpr std::string_view runner_script_path = "scripts/run-usa.ps1";
inline constexpr std::string_view launch_log_path = "private/launcher-launch.log";

// CREATE_NEW_PROCESS_GROUP: the runner and the game outlive the launcher and
// must not receive its console control events.
inline constexpr std::uint32_t create_new_process_group = 0x00000200;
inline constexpr std::uint32_t runner_creation_flags =
    platform::create_no_window | create_new_process_group;

// The runner must still be running this long after its start to count as a launch.
inline constexpr std::chrono::milliseconds launch_check_delay{1500};
// Long enough for the page to receive the command's answer before the window goes.
inline constexpr std::chrono::milliseconds hand_over_delay{300};
// How long the launcher, its window gone, still watches a runner that passed
// the check. PowerShell alone takes about a second to reach the script's first
// line (more on a cold start or a busy machine), so a script that fails at
// once can end after the check; one still going this long after the hand-over
// has had ample time to report such a failure.
inline constexpr std::chrono::seconds late_failure_watch{10};
// What a late failure shows of the runner's output: its last lines, enough for
// the error a script ends with and short enough for a message box.
inline constexpr std::size_t late_failure_output_lines = 40;

inline constexpr std::string_view runner_silent_text =
    "PowerShell process terminated unexpectedly.";

// `GameDataRoot` as the runner receives it. An absolute value (taken exactly as
// stored) inside the installation root becomes relative to it, any other
// absolute value is kept; a relative one is trimmed, "game-data" when empty.
std::string game_data_argument(std::string_view game_data_root,
                               const std::filesystem::path& installation_root);

// The shortest text that reads back to the same value, never with an exponent
// and without a fraction when whole: 1.0 is "1", 0.5 is "0.5".
std::string runner_float_text(double value);

// The runner's 42 arguments: PowerShell's own switches, the script, then every
// setting but RecordPerformance as a named parameter, booleans as "-Name:$true",
// numbers after "-Name", text after "-Name:" so that PowerShell takes it as the
// value even when it looks like a parameter (docs/ARCHITECTURE.md, "PowerShell").
std::vector<std::string> runner_arguments(const Settings& settings,
                                          const std::filesystem::path& installation_root);

// The launch log of a diagnostic launch, as the launcher opened it: one file
// and two handles to it, standard output's and standard error's, so the
// streams interleave. The runner gets these very handles and the launcher
// reads the log back through them: the log's name is looked at only once, at
// its creation, so a link planted there later leads nowhere.
struct LaunchLog {
  std::shared_ptr<const platform::OwnedHandle> output;
  std::shared_ptr<const platform::OwnedHandle> errors;
};

// Makes the log afresh at "private/launcher-launch.log" (its folder is made
// when missing); the error text is the launch's own ("Failed to create launch
// log: ...", "Failed to clone file handle: ...").
std::expected<LaunchLog, std::string> create_launch_log(
    const std::filesystem::path& installation_root);

// The runner child. With a launch log (diagnostic mode) both output streams go
// to it; otherwise standard output is dropped and standard error is piped back
// for the failure message.
platform::SpawnRequest runner_request(const Settings& settings,
                                      const std::filesystem::path& installation_root,
                                      const std::optional<LaunchLog>& launch_log);

// What the runner wrote to its standard-error pipe after the check, read on a
// thread of its own so that the runner never blocks on a full pipe; only the
// newest part is kept.
class RunnerErrorTail;

// A runner that passed the check, handed on to be watched once the launcher's
// window is gone. Move-only; dropping it lets the runner run on.
struct HandedOverRunner {
  platform::Child child;
  // Diagnostic mode: the launch log the runner writes to.
  std::optional<LaunchLog> launch_log;
  // Otherwise: what it wrote to standard error.
  std::shared_ptr<RunnerErrorTail> error_tail;
};

// Takes the runner from the hand-over thread, 300 ms after a successful check.
using RunnerHandOver = std::function<void(HandedOverRunner)>;

// The launch's effects: the waits (`sleep`) and the hand-over, replaced in tests.
struct LaunchEffects : diagnostics::ProcessEffects {
  RunnerHandOver hand_over;
};

// The launch_game command: saves the settings, starts the runner and watches it
// for 1.5 s. Success means the runner is still going; 300 ms later it is handed
// over on a thread of its own, to end the launcher's window and watch it for a
// late failure. Otherwise the error text says why, and nothing is left running
// by the launcher.
std::expected<void, std::string> launch_game(const Settings& settings, RunnerHandOver hand_over);
std::expected<void, std::string> launch_game(const std::filesystem::path& installation_root,
                                             const Settings& settings, bool diagnostic_mode,
                                             const LaunchEffects& effects);

// Waits up to `watch` for the handed-over runner to end. A non-zero exit in
// that time is a failed start after all: the message, as the page would have
// shown it, with the newest lines of the runner's output. A runner that ended
// with 0, is still going, or cannot be asked gives nothing.
std::optional<std::string> watch_for_late_failure(HandedOverRunner& runner,
                                                  std::chrono::milliseconds watch);

// The launcher's last act after a hand-over, its window gone: watches the
// runner; a late failure is recorded, shown in an error box with `caption`,
// and the launcher ends with 1 once the box is closed; otherwise it ends with 0.
// The runner is never touched and runs on. Of `effects`, only the log, the
// error box and the exit are used.
void end_after_hand_over(HandedOverRunner runner, const std::string& caption,
                         std::chrono::milliseconds watch,
                         const diagnostics::ProcessEffects& effects);

}  // namespace velmoria::commands
