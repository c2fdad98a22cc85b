// Comparing paths by their components, and expanding a leading "~/".
#include "platform/rules/path_rules.hpp"

namespace velmoria::platform {

std::vector<std::filesystem::path> path_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> components;
  for (const auto& component : path) {
    if (component.empty() || component == ".") {
      continue;
    }
    components.push_back(component);
  }
  return components;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

std::optional<std::filesystem::path> remainder_inside(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  const auto root_parts = path_components(root);
  const auto parts = path_components(path);
  if (root_parts.size() > parts.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (root_parts[i] != parts[i]) {
      return std::nullopt;
    }
  }
  std::filesystem::path rest;
  for (std::size_t i = root_parts.size(); i < parts.size(); ++i) {
    rest /= parts[i];
  }
  return rest;
}

std::string expand_home_prefix(std::string_view text, const std::optional<std::string>& home) {
  if (!home || home->empty() || !(text == "~" || text.starts_with("~/")))
    return std::string(text);
  std::string expanded = *home;
  // "~/games" under the home "/home/me/" is "/home/me/games", not "//games".
  while (!expanded.empty() && expanded.back() == '/')
    expanded.pop_back();
  expanded += text.substr(1);
  return expanded.empty() ? std::string("/") : expanded;
}

}  // namespace velmoria::platform
