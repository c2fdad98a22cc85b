// The ISO and game data folder pickers: the platform's dialog, or PowerShell's on Windows.
#include "commands/file_pickers.hpp"
#include "commands/child_output.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "commands/game_status.hpp"
#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "diagnostics/panic.hpp"
#include "platform/file_dialog.hpp"
#include "platform/native_texts.hpp"
#include "platform/programs.hpp"
#include "platform/rules/base64.hpp"
#include "platform/rules/expected_chain.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system_facts.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::commands {
namespace {

// Trimmed; std::nullopt when nothing is left, which is how a cancel looks.
std::optional<std::string> chosen_text(std::string_view output) {
  // Write-Output ends the path with a line break, so `C:\a.iso` arrives as `C:\a.iso` plus that
  // break; untrimmed, it would stay part of the path.
  const std::string_view trimmed = platform::trim_white_space(output);
  if (trimmed.empty())
    return std::nullopt;
  // An owned copy, because `trimmed` only points into the caller's text.
  return std::string(trimmed);
}

// A dialog's type list is "name|pattern|name|pattern": a bar in a name would
// split it.
std::string filter_name(std::string name) {
  std::ranges::replace(name, '|', '/');
  return name;
}

}  // namespace

std::string powershell_text_literal(std::string_view text) {
  // A UTF-8 byte of 0x80 or more fails this test whether `char` is signed (negative, below 0x20)
  // or unsigned (above 0x7E). Tabs and line breaks fail too. Empty text passes and gives `''`.
  const bool plain = std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!plain) {
    // Base64 has no quote character, so the inner literal needs no doubling. The outer parentheses
    // make the call one value wherever the literal is placed.
    return "([System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String('" +
           platform::base64_text(text) + "')))";
  }
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    // Doubling keeps a quote inside the literal: `it's` becomes `'it''s'`.
    if (c == '\'')
      literal += c;
  }
  return literal + "'";
}

// The ISO entry stays first because the Windows Forms dialog starts on the first filter in its
// list.
std::vector<platform::FileFilter> iso_picker_filters() {
  return {{filter_name(platform::native_text("picker.isoFilter")), {"*.iso"}},
          // "*.*" on Windows matches names without a dot too.
          {filter_name(platform::native_text("picker.allFilesFilter")), {"*"}}};
}

std::string picker_script(Picker picker) {
  // `$false` asks for UTF-8 without a byte order mark, so none can come before the path. Add-Type
  // has to run before either branch's New-Object, which needs the assembly loaded.
  std::string script =
      "\n"
      "        try { [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false) } catch { "
      "}\n"
      "        Add-Type -AssemblyName System.Windows.Forms\n";
  if (picker == Picker::iso_file) {
    std::string filter;
    for (const auto& entry : iso_picker_filters()) {
      // The bar goes in front of each entry but the first: names `ISO` and `All` give
      // `ISO|*.iso|All|*.*`. Only an entry's first pattern is used, so each entry must have at
      // least one.
      filter += (filter.empty() ? "" : "|") + entry.name + "|";
      filter += entry.patterns.front() == "*" ? "*.*" : entry.patterns.front();
    }
    script +=
        "        $dialog = New-Object System.Windows.Forms.OpenFileDialog\n"
        "        $dialog.Filter = " +
        powershell_text_literal(filter) +
        "\n"
        "        $dialog.Title = " +
        powershell_text_literal(platform::native_text("picker.isoTitle")) +
        "\n"
        "        if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {\n"
        "            Write-Output $dialog.FileName\n";
  } else {
    script +=
        "        $dialog = New-Object System.Windows.Forms.FolderBrowserDialog\n"
        "        $dialog.Description = " +
        powershell_text_literal(platform::native_text("picker.folderTitle")) +
        "\n"
        "        if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {\n"
        "            Write-Output $dialog.SelectedPath\n";
  }
  // Closes the `if` that both branches leave open. Any dialog result but OK skips the Write-Output
  // inside it.
  return script +
         "        }\n"
         "    ";
}

platform::SpawnRequest picker_request(Picker picker) {
  platform::SpawnRequest request;
  request.program = platform::path_from_utf8(platform::powershell_program);
  request.arguments = {"-NoProfile", "-Command", picker_script(picker)};
  request.stdin_stream = platform::Stdio::null();
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  request.creation_flags = platform::create_no_window;
  return request;
}

PickerOutput run_powershell_picker(Picker picker) {
  // Only a run that succeeded is converted; an error text passes on unchanged, and the finishing
  // step puts its own prefix before it.
  return run_for_output(picker_request(picker), "picker stderr") |
         platform::transform(
             [](const std::string& output) { return platform::lossy_utf8(output); });
}

std::optional<std::filesystem::path> iso_picker_start(std::string_view current_iso_path) {
  const std::string_view text = platform::trim_white_space(current_iso_path);
  if (text.empty())
    return std::nullopt;
  const auto path = platform::path_from_utf8(text);
  // With an error code, a missing or unreadable path counts as no folder instead of throwing.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    return path;
  // For `D:\isos\game.iso` this gives `D:\isos`. Only one level up is tried, and a bare `game.iso`
  // has no parent, so it gives no start folder.
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), ignored))
    return path.parent_path();
  return std::nullopt;
}

std::optional<std::filesystem::path> folder_picker_start(
    const std::filesystem::path& installation_root) {
  // Settings that cannot be loaded count as the defaults, so the picker still opens.
  const auto settings = load_settings(installation_root).value_or(Settings{});
  const auto folder = game_data_folder(installation_root, game_data_text(settings.GameDataRoot));
  std::error_code ignored;
  if (std::filesystem::is_directory(folder, ignored))
    return folder;
  return std::nullopt;
}

PickerOutput run_platform_picker(Picker picker,
                                 const std::optional<std::filesystem::path>& start_folder) {
  platform::DialogChoice choice =
      picker == Picker::iso_file
          ? platform::choose_file(platform::native_text("picker.isoTitle"), iso_picker_filters(),
                                  start_folder)
          : platform::choose_folder(platform::native_text("picker.folderTitle"), start_folder);
  return std::move(choice) |
         platform::transform([](const std::optional<std::filesystem::path>& chosen) {
           // A cancel becomes the empty text, as in the PowerShell form, so chosen_text handles
           // both alike.
           return chosen ? platform::path_to_utf8(*chosen) : std::string();
         });
}

PickResult finish_iso_pick(const PickerOutput& output) {
  if (!output)
    return std::unexpected("Failed to open file picker: " + output.error());
  return chosen_text(*output);
}

PickResult finish_folder_pick(const PickerOutput& output,
                              const std::filesystem::path& installation_root) {
  if (!output)
    return std::unexpected("Failed to open folder picker: " + output.error());
  auto chosen = chosen_text(*output);
  if (!chosen)
    return std::nullopt;
  // The cancel test must come before this step: choosing the root itself gives an empty remainder,
  // which is a real answer and must not be taken for a cancel. With root `C:\v`, `C:\v\data` comes
  // back as `data`.
  if (auto inside =
          platform::remainder_inside(installation_root, platform::path_from_utf8(*chosen)))
    return platform::path_to_utf8(*inside);
  return chosen;
}

namespace {

PickerOutput run_picker(Picker picker, const std::optional<std::filesystem::path>& start) {
  // The start folder reaches only the platform's dialog; the PowerShell script takes none.
  if (platform::file_pickers_run_in_powershell())
    return run_powershell_picker(picker);
  return run_platform_picker(picker, start);
}

}  // namespace

PickResult select_iso_file(std::string_view current_iso_path) {
  return finish_iso_pick(run_picker(Picker::iso_file, iso_picker_start(current_iso_path)));
}

PickResult select_game_data_folder() {
  // Looked up once, so the start folder and the relative answer are measured from the same root.
  const auto root = find_installation_root();
  const PickerOutput output = run_picker(Picker::game_data_folder, folder_picker_start(root));
  return finish_folder_pick(output, root);
}

}  // namespace velmoria::commands
