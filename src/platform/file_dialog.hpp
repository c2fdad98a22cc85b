// The native file and folder dialogs (gtk/file_dialog_gtk.cpp, win32/file_dialog_win32.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::platform {

// One entry of a file dialog's type list. Patterns are globs ("*.iso", "*");
// extensions match ignoring letter case, as they do in the Windows dialogs.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

// What a dialog gave back: the chosen path, std::nullopt when the user
// cancelled, or an error text when no dialog could be shown.
using DialogChoice = std::expected<std::optional<std::filesystem::path>, std::string>;

// Modal dialogs without an owner window; they return when the user has closed
// them. Callable from any thread: off the main loop's thread the dialog is run
// on the main loop and waited for. They open in `start_folder` when it is an
// existing folder, otherwise where the platform's dialog opens by itself.
DialogChoice choose_file(const std::string& title, const std::vector<FileFilter>& filters,
                         const std::optional<std::filesystem::path>& start_folder = std::nullopt);
DialogChoice choose_folder(const std::string& title,
                           const std::optional<std::filesystem::path>& start_folder = std::nullopt);

}  // namespace velmoria::platform
