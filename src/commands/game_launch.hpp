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
// Long enough for the page to receive the command's answer before the process ends.
inline constexpr std::chrono::milliseconds hand_over_delay{300};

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
// value even when it looks like a parameter.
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

// The waits and the end of the process, replaced in tests.
struct LaunchHooks {
  std::function<void(std::chrono::milliseconds)> sleep;  // default: platform::sleep_for
  std::function<void(int)> exit_process;                 // default: platform::exit_now
};
LaunchHooks default_launch_hooks();

// The launch_game command: saves the settings, starts the runner and watches it
// for 1.5 s. Success means the runner is still going; the launcher then ends
// itself 300 ms later with code 0 and leaves the runner running. Otherwise the
// error text says why, and nothing is left running by the launcher.
std::expected<void, std::string> launch_game(const Settings& settings);
std::expected<void, std::string> launch_game(const std::filesystem::path& installation_root,
                                             const Settings& settings, bool diagnostic_mode,
                                             const LaunchHooks& hooks);

}  // namespace velmoria::commands
