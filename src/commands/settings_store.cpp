// Loading and saving the settings file under the installation root.
#include "commands/settings_store.hpp"

#include "commands/installation_root.hpp"
#include "platform/files.hpp"
#include "platform/rules/utf8.hpp"

namespace velmoria::commands {

std::expected<Settings, std::string> load_settings(const std::filesystem::path& root) {
  const auto path = settings_file_path(root);
  if (!platform::path_exists(path))
    return Settings{};
  auto content = platform::read_file(path);
  if (!content)
    return std::unexpected(std::move(content.error()));
  if (!platform::is_valid_utf8(*content))
    return std::unexpected("file content is not valid UTF-8");
  // A damaged or half-edited file must not keep the launcher from starting:
  // the defaults stand in until the next save replaces it.
  auto settings = settings_from_text(*content);
  if (!settings)
    return Settings{};
  return std::move(*settings);
}

std::expected<Settings, std::string> load_settings() {
  return load_settings(find_installation_root());
}

std::expected<void, std::string> save_settings(const std::filesystem::path& root,
                                               const Settings& settings) {
  if (auto savable = check_settings_savable(settings); !savable)
    return savable;
  const auto path = settings_file_path(root);
  // A failure here shows up as the write's own error just below.
  (void)platform::create_folders(path.parent_path());
  // The build thread loads the settings while the page may be saving them. A
  // file truncated and then rewritten in place could be met half-written, and
  // that reader would fall back to the defaults and build into the wrong game
  // data folder. Writing a new file and renaming it over the old one means a
  // reader sees either the old settings or the new, never a part.
  return platform::write_file_atomically(path, render_settings_file(settings));
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  return save_settings(find_installation_root(), settings);
}

}  // namespace velmoria::commands
