// The lasting log of each build: its name, its folder and how many are kept.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace velmoria::build {

// Where the builds' logs go, under the installation root.
inline constexpr std::string_view build_logs_folder = "private/logs";
// How many build logs are kept; the oldest go when a new one starts.
inline constexpr std::size_t kept_build_logs = 10;

// "build-2027-01-02_14-05-09.log": names that sort in the order the builds
// started (a second build within one second gets "_2", "_3" ... after it).
std::string build_log_name(const platform::LocalTime& started, unsigned repeat = 1);

// The build logs in `folder`, oldest first; none when it cannot be read.
std::vector<std::filesystem::path> build_logs_in(const std::filesystem::path& folder);

// The newest build log of the installation (the running build's while one
// runs); std::nullopt when there is none.
std::optional<std::filesystem::path> newest_build_log(
    const std::filesystem::path& installation_root);

// One build's lasting log: the lines of its console as plain text, one line per
// line, written as they arrive, the build's outcome last. A log that cannot be
// written costs the build nothing: its lines are dropped.
class BuildLog {
 public:
  // Creates a new log for a build starting now and removes the oldest ones
  // beyond `kept_build_logs`; the error says why none could be made.
  static std::expected<BuildLog, std::string> start(const std::filesystem::path& installation_root,
                                                    const platform::LocalTime& started);

  BuildLog(BuildLog&&) noexcept = default;
  BuildLog& operator=(BuildLog&&) noexcept = default;

  // Terminal sequences are taken out: the log is read in editors, not terminals.
  void write_line(std::string_view line);
  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  BuildLog(platform::NewFile file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}

  std::optional<platform::NewFile> file_;
  std::filesystem::path path_;
};

// Opens a file or folder with the user's default program for it.
using PathOpener = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

// The Open Log button: the newest build log, opened with `open`.
std::expected<void, std::string> open_newest_build_log(
    const std::filesystem::path& installation_root, const PathOpener& open);

// The Open Folder button: the game data folder the next build would fill.
std::expected<void, std::string> open_game_data_folder(
    const std::filesystem::path& installation_root, const PathOpener& open);

}  // namespace velmoria::build
