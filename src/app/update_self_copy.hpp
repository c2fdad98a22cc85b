// The second half of a self-update, run by the unpacked release package's own executable.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "diagnostics/process_effects.hpp"

namespace velmoria::app {

// The second half of a self-update, run when the launcher was started with
// "/UPDATE" from an unpacked release package: waits until the installed
// launcher has let go of its executable, copies the new one over it, copies the
// package's folders and files into the installation and starts the updated
// launcher, then ends the process with 0. Returns only when it could not do its
// job, after writing why; the caller then goes on with an ordinary start.
void run_update_self_copy();

// Copies the folder tree `source` into `destination`, replacing files and never
// deleting anything. Stops at the first folder that cannot be created or listed.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);

// What the package brings besides the executable, in the order it is copied.
inline constexpr std::array<std::string_view, 8> package_folders = {
    "game-data", "scripts", "prototype-usa", "prototype", "tools", "src", "branding", "LICENSES"};
inline constexpr std::array<std::string_view, 2> package_files = {"LICENSE", "README.md"};
// What a Windows package brings besides: the web view's loader, which the
// launcher loads from its own folder, so it goes where the launcher goes.
inline constexpr std::array<std::string_view, 1> windows_package_files = {"WebView2Loader.dll"};

inline constexpr int executable_copy_attempts = 30;
inline constexpr std::chrono::milliseconds executable_copy_pause{200};

// A folder as the updater's records show it: in double quotes, with every
// backslash doubled and every double quote preceded by a backslash.
std::string quoted_folder(const std::filesystem::path& folder);

// One attempt at putting the new executable in place: fails while the installed
// one is still held by its running process, otherwise copies `source` over
// `target` through a temporary file, so the installed launcher is never left
// half written. The error text is that of the step that failed.
std::expected<void, std::string> replace_executable(const std::filesystem::path& source,
                                                    const std::filesystem::path& target);

// Starts `program` with no arguments in `working_dir`, environment inherited
// (with the hand-over mark added, so that it waits for the old launcher's
// claim), and lets it go without checking that it started.
void relaunch_updated_launcher(const std::filesystem::path& program,
                               const std::filesystem::path& working_dir);

// Everything the self-copy does to the world apart from copying folders and
// files, so the sequence can run in tests without waiting or ending the
// process: of the process effects the log, the sleep and the exit, and its own
// two below.
struct SelfCopyEffects : diagnostics::ProcessEffects {
  std::function<std::expected<void, std::string>(const std::filesystem::path& source,
                                                 const std::filesystem::path& target)>
      replace_executable;
  std::function<void(const std::filesystem::path& program,
                     const std::filesystem::path& working_dir)>
      relaunch;
};

// The effects of a real run: the real process effects but for the log, which
// writes MAIN records (log_main), replace_executable and
// relaunch_updated_launcher.
SelfCopyEffects system_self_copy_effects();

enum class SelfCopyEnd { relaunched, fell_back };

// The self-copy for a process whose executable and current directory are given
// (either may be the error of asking for it).
SelfCopyEnd update_self_copy(
    const std::expected<std::filesystem::path, std::string>& executable,
    const std::expected<std::filesystem::path, std::string>& current_directory,
    const SelfCopyEffects& effects);

}  // namespace velmoria::app
