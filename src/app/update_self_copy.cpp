// The "/UPDATE" start: the new release copies itself over the installation and relaunches it.
#include "app/update_self_copy.hpp"

#include <system_error>

#include "app/single_launcher.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "update/package_unpack.hpp"

namespace velmoria::app {

namespace fs = std::filesystem;

std::string quoted_folder(const fs::path& folder) {
  std::string quoted = "\"";
  for (const char c : platform::path_to_utf8(folder)) {
    // The added backslash goes before the character itself, so C:\Games is recorded as
    // "C:\\Games".
    if (c == '\\' || c == '"')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Creates the destination before reading the source, then calls itself for each real subfolder.
// Errors from folders travel up through every level, while a file that cannot be copied is passed
// over and the rest still goes ahead.
std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& destination) {
  if (auto created = platform::create_folders(destination); !created)
    return created;
  std::error_code error;
  fs::directory_iterator entry(source, error);
  // The error is tested before the iterator is used, so a source that cannot be opened skips the
  // loop. A failed increment also ends it, and both cases are reported after the loop.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const auto target = destination / entry->path().filename();
    // Kept apart from the listing's error: an entry whose type cannot be read is tried as a file
    // and does not end the loop.
    std::error_code type_error;
    // A link to a folder is not entered: it is copied like a file, which may fail.
    if (entry->symlink_status(type_error).type() == fs::file_type::directory) {
      if (auto copied = copy_tree(entry->path(), target); !copied)
        return copied;
    } else {
      (void)platform::copy_file_replacing(entry->path(), target);
    }
  }
  // Entries copied before the listing failed stay in the destination; nothing is rolled back.
  if (error)
    return std::unexpected(platform::os_error_text(error.value()));
  return {};
}

std::expected<void, std::string> replace_executable(const fs::path& source,
                                                    const fs::path& target) {
  // Renaming over a running executable would succeed, so ask first whether its
  // old process has let go of it.
  if (auto writable = platform::check_writable(target); !writable)
    return writable;
  return platform::copy_file_atomically(source, target);
}

void relaunch_updated_launcher(const fs::path& program, const fs::path& working_dir) {
  platform::SpawnRequest request;
  request.program = program;
  request.working_dir = working_dir;
  // It follows the launcher that handed over, which may still be ending.
  request.environment = {{std::string(hand_over_variable), std::string("1")}};
  (void)platform::spawn(request);
}

SelfCopyEffects system_self_copy_effects() {
  auto effects = diagnostics::with_system_process_effects<SelfCopyEffects>();
  effects.log = [](std::string_view message) { diagnostics::log_main(message); };
  effects.replace_executable = replace_executable;
  effects.relaunch = relaunch_updated_launcher;
  return effects;
}

// Runs in a fixed order: check the folders, replace the executable, copy the rest, relaunch, exit.
// Nothing is written to the installation before the executable step, and each fell_back return
// lets launcher_main go on with an ordinary start.
SelfCopyEnd update_self_copy(const std::expected<fs::path, std::string>& executable,
                             const std::expected<fs::path, std::string>& current_directory,
                             const SelfCopyEffects& effects) {
  effects.log("Update mode detected via /UPDATE flag.");
  if (!executable) {
    effects.log("Failed to get current_exe: " + executable.error());
    return SelfCopyEnd::fell_back;
  }
  const fs::path temp_dir = executable->parent_path();
  // A bare file name has no parent path, so there would be no package folder to copy from.
  if (temp_dir.empty())
    return SelfCopyEnd::fell_back;
  if (!current_directory) {
    effects.log("Failed to get current_dir: " + current_directory.error());
    return SelfCopyEnd::fell_back;
  }
  const fs::path& target_dir = *current_directory;
  effects.log("Updater temp_dir: " + quoted_folder(temp_dir));
  effects.log("Updater target_dir: " + quoted_folder(target_dir));
  // Both are the same folder when the launcher was started with the switch from its own folder;
  // each copy would then have the same source and target.
  if (platform::same_path(temp_dir, target_dir)) {
    effects.log("Target dir is identical to temp dir, aborting update self-copy.");
    return SelfCopyEnd::fell_back;
  }

  // The installed launcher is looked up under the running executable's own file name, so the two
  // must be named alike.
  const fs::path target_exe = target_dir / executable->filename();
  // Without an installed launcher the current directory is some other folder
  // (a prompt opened elsewhere); copying the package there would overwrite
  // whatever README.md, src or tools it holds.
  if (!platform::path_exists(target_exe)) {
    effects.log("No installed launcher at " + quoted_folder(target_exe) +
                ", aborting update self-copy.");
    return SelfCopyEnd::fell_back;
  }

  int attempt = 1;
  for (;; ++attempt) {
    // The pause comes before every attempt, the first included, which gives the old launcher time
    // to end. Thirty attempts at 200 ms make at most 6 seconds of pauses.
    effects.sleep(executable_copy_pause);
    const auto replaced = effects.replace_executable(*executable, target_exe);
    if (replaced)
      break;
    // Records every fifth failure, attempts 5, 10 and so on up to 30, so a slow exit does not
    // flood the log. Attempt 30 writes this record and then the timeout below.
    if (attempt % 5 == 0) {
      effects.log("Waiting for old process lock (attempt " + std::to_string(attempt) +
                  "): " + replaced.error());
    }
    if (attempt == executable_copy_attempts) {
      effects.log("Failed to replace target executable within timeout.");
      return SelfCopyEnd::fell_back;
    }
  }
  effects.log("Successfully copied new executable on attempt " + std::to_string(attempt));

  // Reached only once the new executable is in place, so a timeout above leaves these folders as
  // they were. A folder the package lacks is skipped, and a failed copy does not stop the update.
  for (const std::string_view name : package_folders) {
    const fs::path folder = temp_dir / platform::path_from_utf8(name);
    if (!platform::path_exists(folder))
      continue;
    effects.log("Updating folder '" + std::string(name) + "'...");
    (void)copy_tree(folder, target_dir / platform::path_from_utf8(name));
  }
  const auto copy_package_file = [&](std::string_view name) {
    const fs::path file = temp_dir / platform::path_from_utf8(name);
    if (platform::path_exists(file))
      (void)platform::copy_file_replacing(file, target_dir / platform::path_from_utf8(name));
  };
  for (const std::string_view name : package_files)
    copy_package_file(name);
  // The loader is copied only where the package rules use Windows names; elsewhere the list is not
  // looked at.
  if (update::platform_package_rules().windows_names) {
    for (const std::string_view name : windows_package_files)
      copy_package_file(name);
  }

  effects.log("Files updated successfully. Relaunching updated launcher...");
  // The new launcher must be started before the exit, since a real exit_process does not come
  // back. The return below serves effects whose exit does return.
  effects.relaunch(target_exe, target_dir);
  effects.exit_process(0);
  return SelfCopyEnd::relaunched;
}

void run_update_self_copy() {
  update_self_copy(platform::current_exe(), platform::current_dir(), system_self_copy_effects());
}

}  // namespace velmoria::app
