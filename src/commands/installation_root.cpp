// Finding the installation root by its marker, from the executable and the current directory.
#include "commands/installation_root.hpp"

#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::commands {
namespace {

// Finds the installation root by walking up from two starting points and testing each folder for
// the marker file. The overload without arguments asks the platform for the start paths and hands
// them to the other one, which can therefore run on given paths. This limit counts the starting
// folder too, so six means the start and five ancestors.
constexpr int folders_per_series = 6;

bool holds_marker(const std::filesystem::path& folder) {
  return platform::path_exists(folder / platform::path_from_relative_utf8(installation_marker));
}

std::optional<std::filesystem::path> search_upward(std::filesystem::path folder) {
  for (int tried = 0; tried < folders_per_series; ++tried) {
    if (holds_marker(folder))
      return folder;
    auto parent = folder.parent_path();
    // The root of a file system is its own parent.
    if (parent.empty() || parent == folder)
      break;
    folder = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path find_installation_root(
    const std::optional<std::filesystem::path>& executable_path,
    const std::optional<std::filesystem::path>& current_directory) {
  // The executable's series goes first, so a marker above the executable wins even when the
  // current directory holds one itself.
  if (executable_path) {
    if (auto root = search_upward(executable_path->parent_path()))
      return *root;
  }
  if (current_directory) {
    if (auto root = search_upward(*current_directory))
      return *root;
  }
  return ".";
}

std::filesystem::path find_installation_root() {
  std::optional<std::filesystem::path> executable_path;
  // A failed lookup leaves the optional empty, which skips that series and raises no error.
  if (auto exe = platform::current_exe())
    executable_path = std::move(*exe);
  std::optional<std::filesystem::path> current_directory;
  if (auto dir = platform::current_dir())
    current_directory = std::move(*dir);
  return find_installation_root(executable_path, current_directory);
}

std::filesystem::path settings_file_path(const std::filesystem::path& root) {
  return root / "private" / "launcher-usa.json";
}

}  // namespace velmoria::commands
