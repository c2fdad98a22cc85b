// The two file pickers the page opens: their scripts, titles, start folders and answers.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dialog.hpp"
#include "platform/process.hpp"

namespace velmoria::commands {

enum class Picker { iso_file, game_data_folder };

// The Windows form: PowerShell shows the standard dialog and prints the choice,
// or nothing when the user cancels. The script first makes its output UTF-8,
// which the launcher reads: Windows PowerShell writes a redirected standard
// output in the console's OEM code page, and C:\Spiele\Überprüfung\x.iso would
// come back as replacement characters. Where there is no console to set, the
// output keeps its encoding. The title and the filter names are the
// "picker.*" native texts in the UI language (powershell_text_literal).
std::string picker_script(Picker picker);

// A PowerShell expression whose value is `text`. Printable ASCII is a quoted
// literal ('' for a quote); anything else travels as Base64 of its UTF-8 and
// is decoded by the script, so it reaches the dialog intact whatever the
// console's code page and however the command line is split, and a
// typographic quote (’, which PowerShell takes for a quote mark) cannot end
// the literal early.
std::string powershell_text_literal(std::string_view text);

// The ISO picker's type list for the platform's own dialogs and the
// PowerShell one alike.
std::vector<platform::FileFilter> iso_picker_filters();

// The PowerShell child for a picker: its script after "-NoProfile" "-Command",
// no console window, standard input from the null device, both outputs captured.
platform::SpawnRequest picker_request(Picker picker);

// What a dialog handed back before any clean-up: the chosen path as text (the
// empty text when nothing was chosen), or why no dialog could be shown.
using PickerOutput = std::expected<std::string, std::string>;

// Runs the PowerShell form and waits for the user to close the dialog: its
// standard output as UTF-8 (invalid sequences replaced). Standard error and the
// exit code say nothing useful: a failing script prints nothing, like a cancel.
PickerOutput run_powershell_picker(Picker picker);

// Runs the platform's own dialog (GTK's file chooser on Linux), opened in
// `start_folder` when that is an existing folder.
PickerOutput run_platform_picker(Picker picker,
                                 const std::optional<std::filesystem::path>& start_folder);

// Where a picker opens: the ISO picker in the folder of the ISO path the page
// has now (that folder itself when the path names one), the folder picker at
// the current game data folder. std::nullopt when that folder does not exist.
std::optional<std::filesystem::path> iso_picker_start(std::string_view current_iso_path);
std::optional<std::filesystem::path> folder_picker_start(
    const std::filesystem::path& installation_root);

// A command's answer: the path, std::nullopt for null (cancelled), or an error.
using PickResult = std::expected<std::optional<std::string>, std::string>;

// The clean-up both forms share: trimmed, empty as cancel, and the picker's
// error text. The folder comes back relative to the installation root when it
// lies inside it ("" for the root itself), otherwise as chosen.
PickResult finish_iso_pick(const PickerOutput& output);
PickResult finish_folder_pick(const PickerOutput& output,
                              const std::filesystem::path& installation_root);

// The select_iso_file and select_game_data_folder commands. They block until the
// dialog is closed. No check that the file exists: start_game_build does that.
PickResult select_iso_file(std::string_view current_iso_path = {});
PickResult select_game_data_folder();

}  // namespace velmoria::commands
