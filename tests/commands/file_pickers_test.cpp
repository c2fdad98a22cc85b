// The file pickers: the PowerShell scripts, the answers and the start folders.
#include "commands/file_pickers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/child_output.hpp"
#include "platform/os_error.hpp"
#include "platform/rules/utf8.hpp"
#include "support/native_language.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

using velmoria::testing::ProgramDoubles;

// The scripts line by line: every line but the last ends with a line feed, the
// last is four blanks.
std::string script_from_lines(const std::vector<std::string>& lines) {
  std::string script;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    script += lines[i];
    // No line feed after the last line: {"", "a", "    "} becomes "\na\n    ". The empty first
    // entry is what makes the scripts begin with a line feed.
    if (i + 1 < lines.size())
      script += '\n';
  }
  return script;
}

// These three must stay above the scripts: constants in one file are initialised in the order they
// are defined, and the scripts are built from them at start-up.
const std::string eight(8, ' ');
const std::string twelve(12, ' ');
const std::string four(4, ' ');

// `$false` leaves out the byte order mark, which would otherwise be able to end up in front of the
// path. The try block lets the dialog open even where the encoding cannot be set.
const std::string utf8_output =
    eight + "try { [Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false) } catch { }";

// The path is printed only after OK, so a cancelled dialog leaves standard output empty; that
// emptiness is how a cancel is recognised later.
const std::string iso_script = script_from_lines({
    "",
    utf8_output,
    eight + "Add-Type -AssemblyName System.Windows.Forms",
    eight + "$dialog = New-Object System.Windows.Forms.OpenFileDialog",
    eight + "$dialog.Filter = 'Xbox 360 Game Image (*.iso)|*.iso|All Files (*.*)|*.*'",
    eight + "$dialog.Title = 'Select Grendo ISO'",
    eight + "if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {",
    twelve + "Write-Output $dialog.FileName",
    eight + "}",
    four,
});

// Differs from the file script in the dialog class, the text property (Description, not Title) and
// the result property (SelectedPath, not FileName), and has no filter.
const std::string folder_script = script_from_lines({
    "",
    utf8_output,
    eight + "Add-Type -AssemblyName System.Windows.Forms",
    eight + "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog",
    eight + "$dialog.Description = 'Select Game Data Folder'",
    eight + "if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {",
    twelve + "Write-Output $dialog.SelectedPath",
    eight + "}",
    four,
});

// The whole script is one argument after -Command. Its quotes and line feeds therefore need no
// further escaping here.
std::vector<std::string> expected_arguments(Picker picker) {
  return {"-NoProfile", "-Command", picker == Picker::iso_file ? iso_script : folder_script};
}

TEST(FilePickers, PowerShellRequestsCarryTheScriptsByteForByte) {
  for (const auto picker : {Picker::iso_file, Picker::game_data_folder}) {
    const auto request = picker_request(picker);
    EXPECT_EQ(request.program, "pwsh");
    EXPECT_EQ(request.arguments, expected_arguments(picker));
    EXPECT_FALSE(request.working_dir.has_value());
    EXPECT_TRUE(request.environment.empty());
    EXPECT_EQ(request.creation_flags, 0x08000000u);
    EXPECT_EQ(request.stdin_stream.kind, platform::Stdio::Kind::null);
    EXPECT_EQ(request.stdout_stream.kind, platform::Stdio::Kind::pipe);
    EXPECT_EQ(request.stderr_stream.kind, platform::Stdio::Kind::pipe);
  }
}

TEST(FilePickers, ChoicesAreTrimmedAndAnEmptyOneIsACancel) {
  const std::string cannot_start = platform::os_error_text(ENOENT);
  const struct {
    const char* name;
    PickerOutput output;
    // Three outcomes are kept apart: a path, no value for a cancel, and an error text when
    // PowerShell could not be started.
    PickResult expected;
  } cases[] = {
      {"CR LF after the path", "C:\\Isos\\Grendo.iso\r\n", "C:\\Isos\\Grendo.iso"},
      {"blanks around", "  /isos/grendo (usa).iso \n", "/isos/grendo (usa).iso"},
      {"any file, existing or not", "/nowhere/readme.txt", "/nowhere/readme.txt"},
      {"cancel prints nothing", "", std::nullopt},
      {"white space only", " \r\n\t", std::nullopt},
      {"PowerShell missing", std::unexpected(cannot_start),
       std::unexpected("Failed to open file picker: " + cannot_start)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(finish_iso_pick(c.output), c.expected) << c.name;
  }
}

TEST(FilePickers, FolderInsideTheInstallationBecomesRelative) {
  // The test does not create these folders, so the result cannot depend on their being there.
  const std::filesystem::path root = "/games/velmoria";
  const std::string cannot_start = platform::os_error_text(ENOENT);
  const struct {
    const char* name;
    PickerOutput output;
    // Whole path components are compared, not leading characters: "/games/velmoria-old/data"
    // shares the text "/games/velmoria" but stays absolute. The root itself gives an empty string,
    // which is a choice and not the same as the missing value of a cancel.
    PickResult expected;
  } cases[] = {
      {"two levels down", "/games/velmoria/data/usa\r\n", "data/usa"},
      {"non-ASCII names", "/games/velmoria/données/jeu", "données/jeu"},
      {"the root itself", "/games/velmoria", ""},
      {"the root with a trailing separator", "/games/velmoria/", ""},
      {"a sibling sharing the name's start", "/games/velmoria-old/data",
       "/games/velmoria-old/data"},
      {"the root's parent", "/games", "/games"},
      {"elsewhere", "  /mnt/other/data  ", "/mnt/other/data"},
      {"cancel", "\r\n", std::nullopt},
      {"PowerShell missing", std::unexpected(cannot_start),
       std::unexpected("Failed to open folder picker: " + cannot_start)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(finish_folder_pick(c.output, root), c.expected) << c.name;
  }
}

TEST(FilePickers, PowerShellFormReadsTheChildsStandardOutput) {
  const struct {
    const char* name;
    Picker picker;
    const char* behaviour;
    // The text as printed, line end included, since trimming is left to the finish functions. The
    // exit status plays no part: a script that fails with 1 and prints nothing gives "", which
    // those functions then treat as a cancel.
    PickerOutput expected;
  } cases[] = {
      {"chosen file, noise on standard error", Picker::iso_file,
       R"(printf 'C:\\Isos\\Grendo.iso\r\n'; echo "warning" >&2; exit 0)",
       "C:\\Isos\\Grendo.iso\r\n"},
      {"invalid UTF-8 replaced", Picker::game_data_folder, R"(printf 'D:\\\xff\r\n')",
       "D:\\\uFFFD\r\n"},
      {"failing script prints nothing", Picker::game_data_folder,
       R"(echo "Add-Type failed" >&2; exit 1)", ""},
      {"a large standard error does not block", Picker::iso_file,
       R"(head -c 300000 /dev/zero | tr '\0' 'e' >&2; echo /isos/grendo.iso)",
       "/isos/grendo.iso\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDoubles doubles;
    doubles.set_behaviour(c.behaviour);
    EXPECT_EQ(run_powershell_picker(c.picker), c.expected);
    const auto calls = doubles.calls();
    // The fields of calls[0] are read next, so a wrong count has to end the test here.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "pwsh");
    EXPECT_EQ(calls[0].arguments, expected_arguments(c.picker));
    // Not set: the launcher's own current folder.
    EXPECT_EQ(calls[0].working_dir, std::filesystem::canonical(std::filesystem::current_path()));
  }
}

// The scripts' lines before the dialog, in real PowerShell whose output would
// otherwise be Latin-1 (as Windows PowerShell's is the OEM code page): the
// answer still arrives as UTF-8. The dialog itself needs Windows.
TEST(FilePickers, PowerShellFormAnswersInUtf8WhateverTheConsolesEncoding) {
  const auto folder = testing::powershell_folder(testing::PowerShell::real);
  if (!folder)
    GTEST_SKIP() << "no PowerShell on this machine";
  const std::string chosen = "C:\\Spiele\\\u00dcberpr\u00fcfung\\\u30b2\u30fc\u30e0.iso";
  for (const auto picker : {Picker::iso_file, Picker::game_data_folder}) {
    auto request = picker_request(picker);
    // A reference into the request, so the assignment below changes the argument that will be run.
    std::string& script = request.arguments.back();
    // Keeps what stands before the first "Add-Type", that is the leading line feed and the
    // encoding line, and prints the path directly in place of the dialog. The encoding line is
    // thus tested as the launcher sends it.
    script = script.substr(0, script.find("Add-Type")) + "Write-Output '" + chosen + "'\n";
    request.program = *folder / "pwsh";
    // LC_ALL would take precedence over LANG, so it gets no value here; otherwise the Latin-1
    // setting might have no effect.
    request.environment = {{"LANG", "en_US.ISO-8859-1"}, {"LC_ALL", std::nullopt}};

    // The control run: same program and environment, but without the encoding line. Its bytes need
    // not be valid UTF-8, hence the lossy conversion, and a failed run becomes an empty string.
    const auto latin1 = [&] {
      auto plain = request;
      plain.arguments.back() = "Write-Output '" + chosen + "'";
      return platform::lossy_utf8(run_for_output(plain, "test").value_or(""));
    }();
    // The ASCII start of the path proves that the control run printed something; the next check
    // proves that its encoding damaged the rest. Without both, success below would say nothing
    // about the encoding line.
    EXPECT_NE(latin1.find("C:\\Spiele\\"), std::string::npos) << latin1;
    EXPECT_EQ(latin1.find(chosen), std::string::npos) << "the output was UTF-8 anyway";

    const auto output = run_for_output(request, "test");
    ASSERT_TRUE(output) << output.error();
    // The finishing step removes the line end that Write-Output adds, so the comparison is with
    // the bare path.
    EXPECT_EQ(finish_iso_pick(platform::lossy_utf8(*output)), PickResult(chosen));
  }
}

TEST(FilePickers, PowerShellTextLiteralsQuoteAsciiAndCarryTheRestAsBase64) {
  // Printable ASCII goes between single quotes with each inner quote doubled. Other text is sent
  // as the Base64 of its UTF-8 bytes. The tab counts as other although it is ASCII: bytes 61 09 62
  // become "YQli".
  const struct {
    const char* text;
    const char* literal;
  } cases[] = {
      {"Select Grendo ISO", "'Select Grendo ISO'"},
      {"It's 'quoted'", "'It''s ''quoted'''"},
      {"", "''"},
      {"Grendo-ISO ausw\u00e4hlen",
       "([System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String("
       "'R3JlbmRvLUlTTyBhdXN3w6RobGVu')))"},
      {"a\tb",
       "([System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String("
       "'YQli')))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(powershell_text_literal(c.text), c.literal) << c.text;
}

TEST(FilePickers, PickersShowTheirTitlesAndFiltersInTheUiLanguage) {
  // Has to be in place before the filters and scripts are built, since they take their texts from
  // the current language; it stays in force to the end of the test.
  const testing_support::ScopedNativeLanguage german("de", testing_support::german_native_catalog);
  const auto filters = iso_picker_filters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "Xbox 360-Spielabbild (*.iso)");
  EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.iso"});
  EXPECT_EQ(filters[1].name, "Alle Dateien (*.*)");
  // The filter list uses "*" for all files, while the PowerShell filter further down spells the
  // same choice "*.*".
  EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*"});
  const std::string iso = picker_script(Picker::iso_file);
  EXPECT_NE(iso.find("$dialog.Title = " + powershell_text_literal("Grendo-ISO ausw\u00e4hlen")),
            std::string::npos)
      << iso;
  // The filter is encoded as one piece, separators included, so PowerShell decodes it before the
  // dialog splits it at the bars.
  EXPECT_NE(iso.find("$dialog.Filter = " +
                     powershell_text_literal(
                         "Xbox 360-Spielabbild (*.iso)|*.iso|Alle Dateien (*.*)|*.*")),
            std::string::npos)
      << iso;
  const std::string folder = picker_script(Picker::game_data_folder);
  EXPECT_NE(folder.find("$dialog.Description = " +
                        powershell_text_literal("Ordner f\u00fcr Spieldaten ausw\u00e4hlen")),
            std::string::npos)
      << folder;
  for (const auto& script : {iso, folder}) {
    // Where char is signed, bytes of 0x80 and above are negative and fail the first test; where it
    // is unsigned they fail the second. Line feeds pass, NUL and DEL do not.
    EXPECT_TRUE(std::ranges::all_of(script, [](char c) { return c > 0 && c < 0x7F; }))
        << "the command line stays ASCII";
  }
}

// What the script's lines give the dialog, evaluated by real PowerShell: a
// title with letters outside ASCII and with the quotes PowerShell also takes
// for quote marks arrives whole.
TEST(FilePickers, PowerShellGetsTheTranslatedTitlesIntact) {
  const auto folder = testing::powershell_folder(testing::PowerShell::real);
  if (!folder)
    GTEST_SKIP() << "no PowerShell on this machine";
  // Besides the curly quotes, this has `$env:HOME` in double quotes and a backtick followed by n,
  // which PowerShell would expand in a double-quoted string. They must come back as typed.
  const std::string title =
      "S\u00e9lectionner l\u2019ISO \u201aGrendo\u2018 \u201edisc\u201c 'x' "
      "\u30b2\u30fc\u30e0 \"$env:HOME\" `n";
  platform::SpawnRequest request = picker_request(Picker::iso_file);
  request.program = *folder / "pwsh";
  // Replaces the whole picker script, so no dialog is opened. Setting the output to UTF-8 first
  // allows a comparison byte for byte.
  request.arguments.back() =
      "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n"
      "Write-Output " +
      powershell_text_literal(title) + "\n";
  const auto output = run_for_output(request, "test");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, title + "\n");
}

TEST(FilePickers, PowerShellFormWithoutPowerShellIsTheFolderPickersError) {
  ProgramDoubles doubles;
  doubles.remove("pwsh");
  const auto output = run_powershell_picker(Picker::game_data_folder);
  // At this stage the error is the system's text alone; the words "Failed to open folder picker"
  // are added by the finishing step checked next.
  EXPECT_EQ(output, PickerOutput(std::unexpected(platform::os_error_text(ENOENT))));
  EXPECT_EQ(finish_folder_pick(output, "/games/velmoria"),
            PickResult(std::unexpected("Failed to open folder picker: " +
                                       platform::os_error_text(ENOENT))));
}

}  // namespace
}  // namespace velmoria::commands

namespace velmoria::commands {
namespace {

TEST(PickerStart, TheIsoPickerOpensWhereTheCurrentIsoIs) {
  testing::TempDir discs;
  std::filesystem::create_directories(discs / "My Discs");
  // An empty file is enough: the picker start depends on the path, not on what the image contains.
  testing::write_text(discs / "My Discs" / "grendo.iso", "");
  const std::string folder = (discs / "My Discs").string();
  const struct {
    std::string current;
    // A missing file still leads to its folder, and a folder is taken as it is. With the folder
    // missing too, nothing is returned: for "gone/grendo.iso" the search does not climb to the
    // parent, although that exists.
    std::optional<std::filesystem::path> start;
  } cases[] = {
      {folder + "/grendo.iso", discs / "My Discs"},
      {"  " + folder + "/grendo.iso  ", discs / "My Discs"},
      {folder + "/not-there-yet.iso", discs / "My Discs"},  // the folder still helps
      {folder, discs / "My Discs"},
      {(discs / "gone" / "grendo.iso").string(), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(iso_picker_start(c.current), c.start);
  }
}

TEST(PickerStart, TheFolderPickerOpensAtTheCurrentGameDataFolder) {
  testing::TempDir root;
  EXPECT_EQ(folder_picker_start(root.path()), std::nullopt) << "no game-data folder yet";
  std::filesystem::create_directories(root / "game-data");
  // Without a settings file the game-data folder under the root is used, but only once it exists,
  // as the check before its creation shows.
  EXPECT_EQ(folder_picker_start(root.path()), root / "game-data");

  testing::TempDir elsewhere;
  // The configured folder wins although root / "game-data" still exists. It lies in a separate
  // temporary folder, so the result cannot be mistaken for something found under the root.
  testing::write_text(root / "private" / "launcher-usa.json",
                      R"({"GameDataRoot": ")" + elsewhere.path().string() + R"("})");
  EXPECT_EQ(folder_picker_start(root.path()), elsewhere.path());
}

}  // namespace
}  // namespace velmoria::commands
