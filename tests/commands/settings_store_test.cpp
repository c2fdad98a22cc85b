#include "commands/settings_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

const std::string default_file =
    "{\n"
    "  \"WindowSize\": \"1280x720\",\n"
    "  \"Fullscreen\": false,\n"
    "  \"RenderScale\": 1,\n"
    "  \"RenderingPath\": \"Vulkan\",\n"
    "  \"FrameRateMode\": \"30\",\n"
    "  \"VSync\": false,\n"
    "  \"PostEffect\": \"none\",\n"
    "  \"Upscaler\": \"bilinear\",\n"
    "  \"SkipIntroLogos\": true,\n"
    "  \"SkipCutscenes\": true,\n"
    "  \"CutsceneSpeed\": 4,\n"
    "  \"InputMode\": \"Controller\",\n"
    "  \"MouseSensitivity\": 1.0,\n"
    "  \"RecordPerformance\": false,\n"
    "  \"GameDataRoot\": \"game-data\",\n"
    "  \"Configuration\": \"Release\",\n"
    "  \"Language\": \"English\",\n"
    "  \"StepFix\": false,\n"
    "  \"AnimSpeedFix\": false,\n"
    "  \"DtSmoothing\": false,\n"
    "  \"FovScale\": 1.0,\n"
    "  \"PauseBlur\": false,\n"
    "  \"DepthOfField\": false,\n"
    "  \"Bloom\": false\n"
    "}";

// A temporary installation root with its settings file path.
class SettingsStore : public ::testing::Test {
 protected:
  const fs::path& root() const { return root_.path(); }
  fs::path file() const { return settings_file_path(root()); }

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
  EXPECT_FALSE(fs::exists(root() / "private"));
}

TEST_F(SettingsStore, SavedDefaultsAreTheDocumentedFile) {
  ASSERT_TRUE(save_settings(root(), Settings{}).has_value());
  EXPECT_EQ(read_text(file()), default_file);
  EXPECT_EQ(load_ok(), Settings{});
}

TEST_F(SettingsStore, SaveThenLoadReturnsTheSameRecord) {
  const std::vector<Settings> records = [] {
    std::vector<Settings> list;
    Settings odd;
    odd.WindowSize = "say \"1920x1080\"";
    odd.GameDataRoot = "C:\\Games\\Gr\xC3\xA9ndo \xE6\x97\xA5\xE6\x9C\xAC";
    odd.Language = "nul\0tab\tline\n\x1f end"s;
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
    floats.FovScale = 5e-324;
    list.push_back(floats);
    Settings blanks;
    blanks.GameDataRoot = "   ";
    list.push_back(blanks);
    return list;
  }();
  for (const auto& record : records) {
    ASSERT_TRUE(save_settings(root(), record).has_value());
    EXPECT_EQ(load_ok(), record) << read_text(file());
  }
}

TEST_F(SettingsStore, BlankGameDataRootIsStoredAsReceived) {
  Settings settings;
  settings.GameDataRoot = "   ";
  ASSERT_TRUE(save_settings(root(), settings).has_value());
  EXPECT_NE(read_text(file()).find("\n  \"GameDataRoot\": \"   \",\n"), std::string::npos);
  EXPECT_EQ(load_ok().GameDataRoot, "   ");
}

TEST_F(SettingsStore, IntegerFloatIsSavedBackWithAFraction) {
  write_text(file(), R"({"MouseSensitivity": 2})");
  const auto loaded = load_ok();
  EXPECT_EQ(loaded.MouseSensitivity, 2.0);
  ASSERT_TRUE(save_settings(root(), loaded).has_value());
  EXPECT_NE(read_text(file()).find("\n  \"MouseSensitivity\": 2.0,\n"), std::string::npos);
}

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
    EXPECT_EQ(read_text(file()), content);
  }
}

TEST_F(SettingsStore, AcceptedFileIsRead) {
  write_text(file(), R"({"Extra": {"nested": [1, 2]}, "Bloom": true, "GameDataRoot": "D:/Data"})");
  Settings expected;
  expected.Bloom = true;
  expected.GameDataRoot = "D:/Data";
  EXPECT_EQ(load_ok(), expected);
}

TEST_F(SettingsStore, UnreadableFileIsAnError) {
  fs::create_directories(file());
  const auto folder = load_settings(root());
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find("(os error "), std::string::npos) << folder.error();
  fs::remove(file());

  write_text(file(), "{\"GameDataRoot\": \"\xFF\"}");
  const auto not_utf8 = load_settings(root());
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error(), "file content is not valid UTF-8");
}

TEST_F(SettingsStore, SaveReplacesTheWholeFile) {
  write_text(file(), std::string(5000, ' ') + "{}");
  ASSERT_TRUE(save_settings(root(), Settings{}).has_value());
  EXPECT_EQ(read_text(file()), default_file);
}

TEST_F(SettingsStore, SaveCreatesTheMissingFolders) {
  const auto nested = root() / "a" / "b";
  ASSERT_TRUE(save_settings(nested, Settings{}).has_value());
  EXPECT_EQ(read_text(settings_file_path(nested)), default_file);
}

TEST_F(SettingsStore, SaveReportsTheWriteFailure) {
  write_text(root() / "private", "a file where the folder belongs");
  const auto saved = save_settings(root(), Settings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  EXPECT_EQ(read_text(root() / "private"), "a file where the folder belongs");
}

TEST_F(SettingsStore, RecordThatCannotBeWrittenFaithfullyLeavesTheFileAlone) {
  write_text(file(), R"({"Bloom": true})");
  Settings settings;
  settings.GameDataRoot = "D:/\xFF";
  const auto saved = save_settings(root(), settings);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().find("`GameDataRoot`"), std::string::npos) << saved.error();
  EXPECT_EQ(read_text(file()), R"({"Bloom": true})");
}

}  // namespace
}  // namespace velmoria::commands
