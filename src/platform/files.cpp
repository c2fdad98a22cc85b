// The file operations both systems share: removing trees, retried while a file is held.
#include "platform/files.hpp"

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;

// On Windows a delete becomes final only when the last handle to the file
// closes: an entry another program still holds (a child that has just ended,
// a virus scanner) stays listed, refuses a second delete and keeps its folder
// from being removed until then. Each removal is tried this often, pausing a
// little longer before each new try.
constexpr int removal_attempts = 5;
constexpr std::chrono::milliseconds pause_per_attempt{20};
// Deeper trees are not ours: a link loop the walk cannot see, or a tree built to hang it.
constexpr int deepest_folder = 256;

std::unexpected<std::string> failure(const std::error_code& error) {
  if (error.category() == std::system_category())
    return std::unexpected(os_error_text(error.value()));
  return std::unexpected(format_os_error(error.message(), error.value()));
}

bool is_gone(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// Removes a file, a link or an empty folder; one already gone counts as removed.
bool remove_one(const fs::path& path, std::error_code& error) {
  return fs::remove(path, error) || !error || is_gone(path);
}

std::expected<void, std::string> remove_entry(const fs::path& path, int depth);

// Lists the folder before removing anything from it, and takes an entry that
// has gone since as removed (iterating while removing, the standard library's
// own removal on Windows retries such an entry forever). A failure below is
// final: every removal there has had its own tries.
std::expected<void, std::string> remove_folder(const fs::path& path, int depth) {
  if (depth >= deepest_folder)
    return failure(std::make_error_code(std::errc::filename_too_long));
  std::error_code error;
  for (int attempt = 0; attempt < removal_attempts; ++attempt) {
    std::this_thread::sleep_for(attempt * pause_per_attempt);
    std::vector<fs::path> children;
    for (fs::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
      children.push_back(entry->path());
    }
    if (error)
      return is_gone(path) ? std::expected<void, std::string>() : failure(error);
    for (const auto& child : children) {
      if (auto removed = remove_entry(child, depth + 1); !removed)
        return removed;
    }
    if (remove_one(path, error))
      return {};
  }
  return failure(error);
}

std::expected<void, std::string> remove_entry(const fs::path& path, int depth) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found)
    return {};
  if (error)
    return failure(error);
  if (status.type() == fs::file_type::directory)
    return remove_folder(path, depth);
  for (int attempt = 0; attempt < removal_attempts; ++attempt) {
    std::this_thread::sleep_for(attempt * pause_per_attempt);
    if (remove_one(path, error))
      return {};
  }
  return failure(error);
}

}  // namespace

std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
  return remove_entry(path, 0);
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view content, bool executable) {
  auto file = NewFile::create(path, executable);
  if (!file)
    return std::unexpected(file.error());
  if (auto written = file->write(content); !written)
    return written;
  return file->close();
}

}  // namespace velmoria::platform
