// Also built into the Windows test program and run under Wine.
// The settings file: defaults without one, the saved text, loading back.
#include "commands/settings_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "commands/installation_root.hpp"
#include "support/nested_json.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using velmoria::testing::nested_json;
using velmoria::testing::Nesting;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;

// The settings file the store writes for the default settings, byte for byte
// (the fixture is shared with the page tests; its last line break is the
// editor's, not the store's).
const std::string default_file = [] {
  auto text = read_text(fs::path(VELMORIA_SOURCE_DIR) / "tests/fixtures/default-settings.json");
  if (text.ends_with('\n'))
    text.pop_back();
  return text;
}();

// Counts direct entries only, not those of subfolders; a missing folder throws. The
// default-constructed iterator is the end.
std::size_t entries_of(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// A temporary installation root with its settings file path.
class SettingsStore : public ::testing::Test {
 protected:
  const fs::path& root() const { return root_.path(); }
  fs::path file() const { return settings_file_path(root()); }

  // Uses EXPECT because ASSERT returns without a value and so works only in void functions. After
  // a failed load the caller goes on with the defaults.
  Settings load_ok() {
    auto loaded = load_settings(root());
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return loaded.value_or(Settings{});
  }

 private:
  TempDir root_;
};

TEST_F(SettingsStore, NoFileGivesTheDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_ok(), Settings{});
  // The settings file belongs in this folder, so its absence shows that loading alone leaves
  // nothing on disk.
  EXPECT_FALSE(fs::exists(root() / "private"));
}

TEST_F(SettingsStore, SavedDefaultsAreTheDocumentedFile) {
  ASSERT_TRUE(save_settings(root(), Settings{}).has_value());
  EXPECT_EQ(read_text(file()), default_file);
  EXPECT_EQ(load_ok(), Settings{});
}

// The records hold values that are easily damaged on the way through JSON: quotes, backslashes,
// control characters, empty and blank texts, and floats at the edge of their range.
TEST_F(SettingsStore, SaveThenLoadReturnsTheSameRecord) {
  const std::vector<Settings> records = [] {
    std::vector<Settings> list;
    Settings odd;
    odd.WindowSize = "say \"1920x1080\"";
    // The bytes are written out as UTF-8, so the text does not depend on the encoding the compiler
    // assumes for the source.
    odd.GameDataRoot = "C:\\Games\\Gr\xC3\xA9ndo \xE6\x97\xA5\xE6\x9C\xAC";
    odd.Language = "tab\tline\n\x01\x1f end"s;
    odd.Configuration = "";
    odd.MouseSensitivity = 0.1;
    odd.FovScale = 1e300;
    odd.RenderScale = 4294967295u;
    odd.CutsceneSpeed = 0;
    odd.Fullscreen = odd.VSync = odd.RecordPerformance = odd.Bloom = true;
    odd.SkipIntroLogos = odd.SkipCutscenes = false;
    list.push_back(odd);
    Settings floats;
    floats.MouseSensitivity = 1.1000004;
    // The smallest positive double; a writer or reader that rounds tiny numbers would turn it into
    // 0.
    floats.FovScale = 5e-324;
    list.push_back(floats);
    Settings blanks;
    blanks.GameDataRoot = "   ";
    list.push_back(blanks);
    return list;
  }();
  for (const auto& record : records) {
    // All records share one file, so each save after the first also has to replace the text of the
    // record before it.
    ASSERT_TRUE(save_settings(root(), record).has_value());
    EXPECT_EQ(load_ok(), record) << read_text(file());
  }
}

TEST_F(SettingsStore, BlankGameDataRootIsStoredAsReceived) {
  Settings settings;
  settings.GameDataRoot = "   ";
  ASSERT_TRUE(save_settings(root(), settings).has_value());
  // The line break, indent and comma around the member tie the match to one whole line of the
  // file.
  EXPECT_NE(read_text(file()).find("\n  \"GameDataRoot\": \"   \",\n"), std::string::npos);
  EXPECT_EQ(load_ok().GameDataRoot, "   ");
}

// JSON has one number type, so 2 is accepted for a float. It is held as the double 2.0 and must be
// written as 2.0, not as 2.
TEST_F(SettingsStore, IntegerFloatIsSavedBackWithAFraction) {
  write_text(file(), R"({"MouseSensitivity": 2})");
  const auto loaded = load_ok();
  EXPECT_EQ(loaded.MouseSensitivity, 2.0);
  ASSERT_TRUE(save_settings(root(), loaded).has_value());
  EXPECT_NE(read_text(file()).find("\n  \"MouseSensitivity\": 2.0,\n"), std::string::npos);
}

// A refused file is no error for the caller: `load_ok` would report one. Several texts set Bloom
// to true beside the fault, so a partly applied record would differ from the defaults.
TEST_F(SettingsStore, RefusedFileGivesTheDefaultsAndStaysAsItIs) {
  const std::vector<std::string> contents = {
      "\xEF\xBB\xBF{\"Bloom\": true}",
      R"({"RenderScale": 1.5, "Bloom": true})",
      R"({"RenderScale": -1})",
      R"({"VSync": null, "Bloom": true})",
      R"({"Bloom": true, "Bloom": true})",
      R"({"Bloom": true} trailing)",
      R"({"Bloom": tr)",
      "",
      R"("just a string")",
      // Nested deeper than any JSON the launcher reads, under a key it ignores.
      R"({"Bloom": true, "Extra": )" + nested_json(200000, Nesting::mixed) + "}",
  };
  for (const auto& content : contents) {
    write_text(file(), content);
    EXPECT_EQ(load_ok(), Settings{}) << content;
    // Loading must not repair or overwrite the file, so the user's own text is still there to
    // correct.
    EXPECT_EQ(read_text(file()), content);
  }
}

// The unknown key is skipped with its nested value, and fields the file does not name keep their
// defaults.
TEST_F(SettingsStore, AcceptedFileIsRead) {
  write_text(file(), R"({"Extra": {"nested": [1, 2]}, "Bloom": true, "GameDataRoot": "D:/Data"})");
  Settings expected;
  expected.Bloom = true;
  expected.GameDataRoot = "D:/Data";
  EXPECT_EQ(load_ok(), expected);
}

// Unlike malformed JSON, which gives the defaults, a failed read and bytes that are not UTF-8 come
// back as errors.
TEST_F(SettingsStore, UnreadableFileIsAnError) {
  // A folder at the file's own path makes the read fail in the operating system, hence the system
  // error number in the message.
  fs::create_directories(file());
  const auto folder = load_settings(root());
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find("(os error "), std::string::npos) << folder.error();
  // The folder has to go before a file can be written at the same path.
  fs::remove(file());

  // The byte 0xFF occurs nowhere in valid UTF-8.
  write_text(file(), "{\"GameDataRoot\": \"\xFF\"}");
  const auto not_utf8 = load_settings(root());
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error(), "file content is not valid UTF-8");
}

TEST_F(SettingsStore, SaveReplacesTheWholeFile) {
  // The old file is 5002 bytes long, so if a save wrote over its start without cutting the rest,
  // blanks would remain at the end.
  write_text(file(), std::string(5000, ' ') + "{}");
  ASSERT_TRUE(save_settings(root(), Settings{}).has_value());
  EXPECT_EQ(read_text(file()), default_file);
}

TEST_F(SettingsStore, SaveCreatesTheMissingFolders) {
  const auto nested = root() / "a" / "b";
  ASSERT_TRUE(save_settings(nested, Settings{}).has_value());
  EXPECT_EQ(read_text(settings_file_path(nested)), default_file);
}

// A plain file stands where the settings folder has to be, so the folder cannot be created. The
// save must report that and leave the file in place.
TEST_F(SettingsStore, SaveReportsTheWriteFailure) {
  write_text(root() / "private", "a file where the folder belongs");
  const auto saved = save_settings(root(), Settings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  EXPECT_EQ(read_text(root() / "private"), "a file where the folder belongs");
}

// The record is refused before the stored file is touched, and the message names the field at
// fault.
TEST_F(SettingsStore, RecordThatCannotBeWrittenFaithfullyLeavesTheFileAlone) {
  write_text(file(), R"({"Bloom": true})");
  Settings settings;
  settings.GameDataRoot = "D:/\xFF";
  const auto saved = save_settings(root(), settings);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("`GameDataRoot`"), std::string::npos) << saved.error();
  EXPECT_EQ(read_text(file()), R"({"Bloom": true})");
}

TEST_F(SettingsStore, ATextWithANulIsRefusedByNameAndTheStoredFileKept) {
  using Text = std::string Settings::*;
  // Pointers to members let one loop put the same bad values into each text field and check that
  // the message names that very field.
  const std::pair<const char*, Text> texts[] = {
      {"WindowSize", &Settings::WindowSize},       {"RenderingPath", &Settings::RenderingPath},
      {"FrameRateMode", &Settings::FrameRateMode}, {"PostEffect", &Settings::PostEffect},
      {"Upscaler", &Settings::Upscaler},           {"InputMode", &Settings::InputMode},
      {"GameDataRoot", &Settings::GameDataRoot},   {"Configuration", &Settings::Configuration},
      {"Language", &Settings::Language},
  };
  const std::string stored = R"({"Bloom": true, "Language": "Deutsch"})";
  write_text(file(), stored);
  for (const auto& [key, field] : texts) {
    // The NUL stands in the middle, alone and at the end. The `s` suffix keeps the full length; a
    // plain literal would be cut at its first NUL.
    for (const auto& value : {"a\0b"s, "\0"s, "trailing\0"s}) {
      // A fresh record each time, so the field under test is the only one that can be refused.
      Settings settings;
      settings.*field = value;
      const auto saved = save_settings(root(), settings);
      ASSERT_FALSE(saved.has_value()) << key;
      EXPECT_EQ(saved.error(),
                "`"s + key + "` holds a NUL character, which no program argument can carry");
      EXPECT_EQ(read_text(file()), stored) << key;
    }
  }
  // After 27 refused saves, nine fields with three values each, the folder holds the settings file
  // alone, with no temporary file left beside it.
  EXPECT_EQ(entries_of(file().parent_path()), 1u);
}

#if !defined(_WIN32)
TEST_F(SettingsStore, ALinkAtTheSettingsPathIsReplacedAndItsSetuidTargetLeftAlone) {
  const auto target = root() / "elsewhere";
  write_text(target, "somebody else's program");
  // Set after the text is written, because a write can clear the setuid bit.
  fs::permissions(target, fs::perms::set_uid | fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // Read back instead of assumed, so the last check compares with what the file system really
  // stored.
  const auto target_mode = fs::status(target).permissions();
  fs::create_directories(file().parent_path());
  fs::create_symlink(target, file());

  ASSERT_TRUE(save_settings(root(), Settings{}).has_value());
  // `symlink_status` does not follow links, so this shows that the link itself has become a
  // regular file; `status` would report on a link's target.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
  EXPECT_EQ(read_text(file()), default_file);
  // Our own mode, never the target's: no setuid bit, nothing executable.
  const auto mode = fs::status(file()).permissions();
  EXPECT_EQ(mode & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_exec |
                    fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
  // The owner must still be able to write the file.
  EXPECT_EQ(mode & fs::perms::owner_write, fs::perms::owner_write);
  EXPECT_EQ(read_text(target), "somebody else's program");
  EXPECT_EQ(fs::status(target).permissions(), target_mode);
}
#endif

}  // namespace
}  // namespace velmoria::commands
