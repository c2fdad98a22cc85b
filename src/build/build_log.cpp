// Writing a build's lasting log in private/logs and keeping the newest ten.
#include "build/build_log.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "build/build_pipeline.hpp"
#include "build/script_runner.hpp"
#include "platform/rules/terminal_text.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::build {
namespace {

// Creates, trims, writes and finds the text logs of builds. BuildLog::start makes a file named
// after the local start time, then removes the oldest ones; write_line adds plain text until a
// write fails or close is called. The zero-padded names stand in for the logs' age: build_logs_in
// sorts by them, and both the trimming and newest_build_log rely on that order. The two open
// functions check that their log or folder exists, then hand an absolute path to the opener the
// caller passes in.
std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

bool is_build_log_name(const std::string& name) {
  return name.starts_with("build-") && name.ends_with(".log");
}

// By the name's stem: "..._09" comes before its repeat "..._09_2".
bool older(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto stem_a = a.stem().string();
  const auto stem_b = b.stem().string();
  return stem_a < stem_b;
}

std::expected<void, std::string> open_existing(const std::filesystem::path& path,
                                               const PathOpener& open) {
  // The system's openers take whole paths (a file URI on Linux).
  std::error_code ignored;
  auto whole = std::filesystem::absolute(path, ignored);
  // The path comes back empty when it could not be made absolute; the opener then gets it as it
  // was given.
  if (whole.empty())
    whole = path;
  if (auto opened = open(whole); !opened)
    return std::unexpected("Could not open " + platform::path_to_utf8(whole) + ": " +
                           opened.error());
  return {};
}

}  // namespace

std::string build_log_name(const platform::LocalTime& started, unsigned repeat) {
  std::string name = "build-" + std::to_string(started.year) + "-" + two_digits(started.month) +
                     "-" + two_digits(started.day) + "_" + two_digits(started.hour) + "-" +
                     two_digits(started.minute) + "-" + two_digits(started.second);
  if (repeat > 1)
    name += "_" + std::to_string(repeat);
  return name + ".log";
}

std::vector<std::filesystem::path> build_logs_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // An entry whose type cannot be read is skipped. The increment that follows overwrites its
    // error, so one bad entry does not end the walk.
    if (entry->is_regular_file(error) && is_build_log_name(entry->path().filename().string()))
      logs.push_back(entry->path());
  }
  std::ranges::sort(logs, older);
  return logs;
}

std::optional<std::filesystem::path> newest_build_log(
    const std::filesystem::path& installation_root) {
  auto logs = build_logs_in(installation_root / platform::path_from_utf8(build_logs_folder));
  if (logs.empty())
    return std::nullopt;
  return logs.back();
}

std::expected<BuildLog, std::string> BuildLog::start(const std::filesystem::path& installation_root,
                                                     const platform::LocalTime& started) {
  const auto folder = installation_root / platform::path_from_utf8(build_logs_folder);
  if (auto made = platform::create_folders(folder); !made)
    return std::unexpected(made.error());
  // Holds an error until a file is made, so the check after the loop covers every way out of it.
  std::expected<platform::NewFile, std::string> file = std::unexpected(std::string());
  std::filesystem::path path;
  // A log of the same second is never written over: the next free name.
  for (unsigned repeat = 1; repeat <= 100; ++repeat) {
    path = folder / build_log_name(started, repeat);
    file = platform::NewFile::create(path, false);
    // Only a name that is already taken leads to another try. Any other failure, such as a folder
    // that cannot be written, would repeat, so the loop stops and its error is returned.
    if (file || !platform::path_exists(path))
      break;
  }
  if (!file)
    return std::unexpected(file.error());

  // Read after the new file exists, so that one counts among the kept logs.
  auto logs = build_logs_in(folder);
  if (logs.size() > kept_build_logs) {
    // The list is oldest first, so cutting its end leaves just the logs to remove: with 13 logs it
    // shrinks to the first 3.
    logs.resize(logs.size() - kept_build_logs);
    for (const auto& old : logs)
      (void)platform::remove_tree(old);
  }
  return BuildLog(std::move(*file), std::move(path));
}

void BuildLog::write_line(std::string_view line) {
  // Empty after close or a failed write; later lines are then dropped silently.
  if (!file_)
    return;
  // The prefix is ours, not the script's: a line the script redraws keeps it.
  std::string text;
  if (line.starts_with(stderr_prefix)) {
    text = std::string(stderr_prefix);
    line.remove_prefix(stderr_prefix.size());
  }
  text += platform::plain_terminal_text(line);
  if (!file_->write(text + "\n"))
    file_.reset();
}

void BuildLog::close() {
  if (file_)
    (void)file_->close();
  file_.reset();
}

std::expected<void, std::string> open_newest_build_log(
    const std::filesystem::path& installation_root, const PathOpener& open) {
  const auto newest = newest_build_log(installation_root);
  if (!newest)
    return std::unexpected(std::string("No build log has been written yet."));
  return open_existing(*newest, open);
}

std::expected<void, std::string> open_game_data_folder(
    const std::filesystem::path& installation_root, const PathOpener& open) {
  // An absolute target replaces the root in this join, and an empty one gives the root itself.
  const auto folder =
      (installation_root / platform::path_from_utf8(determine_target_folder(installation_root)))
          .lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return std::unexpected("The game data folder does not exist yet: " +
                           platform::path_to_utf8(folder));
  return open_existing(folder, open);
}

}  // namespace velmoria::build
