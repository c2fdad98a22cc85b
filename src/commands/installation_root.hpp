// The installation root (the folder with the runner script) and the settings file under it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmoria::commands {

// The file whose presence marks a folder as the installation root.
inline constexpr std::string_view installation_marker = "scripts/run-usa.ps1";

// The folder holding the marker: the executable's folder and up to five of its
// ancestors, then the current directory and up to five of its ancestors, nearest
// first; "." when none qualifies. A missing start path skips its series.
std::filesystem::path find_installation_root(
    const std::optional<std::filesystem::path>& executable_path,
    const std::optional<std::filesystem::path>& current_directory);

// The same search from this process's executable and current directory, done
// afresh on every call so a moved installation is found again.
std::filesystem::path find_installation_root();

// "private/launcher-usa.json" under the root.
std::filesystem::path settings_file_path(const std::filesystem::path& root);

}  // namespace velmoria::commands
