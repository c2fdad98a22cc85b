// The Windows program search order, as portable rules.
#include "platform/rules/program_search.hpp"

namespace velmoria::platform {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An empty folder gives the bare name, with no separator before it.
std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // A drive root such as "C:\" already ends in a separator and must not get a second one.
  if (!path.empty() && !is_separator(path.back()))
    path += '\\';
  path += name;
  return path;
}

}  // namespace

bool is_windows_absolute_path(std::string_view text) {
  if (text.size() >= 3 && is_drive_letter(text[0]) && text[1] == ':' && is_separator(text[2]))
    return true;
  // The third character must not be a separator, so "\\\x" is refused while "\\?\C:\" passes.
  return text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) &&
         !is_separator(text[2]);
}

std::vector<std::string> windows_path_entries(std::string_view path_variable) {
  std::vector<std::string> entries;
  std::string entry;
  bool quoted = false;
  // The entry is cleared whether it was kept or dropped, or the next one would be glued to it.
  const auto finish_entry = [&] {
    if (is_windows_absolute_path(entry))
      entries.push_back(entry);
    entry.clear();
  };
  for (const char c : path_variable) {
    // A quote only flips the state, so "C:\a;b" in quotes stays one entry, and an unclosed quote
    // takes in the rest of the variable.
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      finish_entry();
    else
      entry += c;
  }
  // The last entry has no ";" after it to finish it.
  finish_entry();
  return entries;
}

std::vector<std::string> windows_program_folders(std::string_view system_folder,
                                                 std::string_view windows_folder,
                                                 std::string_view path_variable) {
  std::vector<std::string> folders;
  if (!system_folder.empty()) {
    folders.emplace_back(system_folder);
    folders.push_back(joined(system_folder, "WindowsPowerShell\\v1.0"));
  }
  if (!windows_folder.empty())
    folders.emplace_back(windows_folder);
  for (auto& entry : windows_path_entries(path_variable))
    folders.push_back(std::move(entry));
  return folders;
}

}  // namespace velmoria::platform
