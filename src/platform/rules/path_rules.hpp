// Portable path rules: components, sameness, a path inside a root, the home prefix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// The components of a path as compared by the launcher: repeated separators,
// a trailing separator and "." components do not count; ".." is kept as it is.
std::vector<std::filesystem::path> path_components(const std::filesystem::path& path);

// True when both paths have the same components (letter case significant).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// When `path` lies inside `root` (root's components are a prefix of path's), the
// rest of `path` after the root; the empty path when both are the same folder.
// std::nullopt when `path` is not inside `root`.
std::optional<std::filesystem::path> remainder_inside(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// A folder typed as "~" or beginning with "~/" names the user's home folder
// (`home`, when there is one); any other text is returned as it is.
std::string expand_home_prefix(std::string_view text, const std::optional<std::string>& home);

}  // namespace velmoria::platform
