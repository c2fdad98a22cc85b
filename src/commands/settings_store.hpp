// The settings file: read with the defaults standing in, rewritten whole.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "commands/settings.hpp"

namespace velmoria::commands {

// The settings file under the installation root. No file means the defaults;
// a file the read rules refuse means the defaults too, and stays as it is. Only
// a file that exists but cannot be read as UTF-8 text is an error.
std::expected<Settings, std::string> load_settings(const std::filesystem::path& root);
std::expected<Settings, std::string> load_settings();

// Rewrites the settings file whole, creating its folder when missing.
std::expected<void, std::string> save_settings(const std::filesystem::path& root,
                                               const Settings& settings);
std::expected<void, std::string> save_settings(const Settings& settings);

}  // namespace velmoria::commands
