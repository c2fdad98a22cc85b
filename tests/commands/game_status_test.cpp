// The game's installation status read from the files in the game data folder.
#include "commands/game_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/installation_root.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

namespace fs = std::filesystem;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;

// Also the path reported when no executable is found anywhere, so it appears in the expected
// status of cases where nothing has been built.
const std::string usa_build = "prototype-usa/out/build/win-amd64-release/grendo.exe";
const std::string plain_build = "prototype/out/build/win-amd64-release/grendo.exe";

struct Case {
  std::string name;
  // Raw settings file text, none when empty. "{outside}" and "{root}" stand for
  // the two temporary folders.
  std::string settings;
  // Paths to create under the root (or "{outside}/..."); a trailing "/" makes a folder.
  std::vector<std::string> paths;
  GameStatus expected;
};

// Readiness is derived here, so no case can state one that contradicts its flags: it takes game
// data and an executable, while the unpacked image has no say in it.
GameStatus status(bool data, bool unpacked, bool executable, std::string data_path,
                  std::string executable_path) {
  return {data,
          unpacked,
          executable,
          data && executable,
          std::move(data_path),
          std::move(executable_path)};
}

// Puts the real folders in place of the tokens, which the table cannot know in advance. Text
// without tokens comes back unchanged.
std::string filled(std::string text, const fs::path& root, const fs::path& outside) {
  for (const auto& [token, value] :
       {std::pair<std::string, std::string>{"{root}", root.string()},
        std::pair<std::string, std::string>{"{outside}", outside.string()}}) {
    // Searches from the start again after each replacement, so repeated tokens are all filled in.
    // This ends only because the folder paths do not contain the tokens themselves.
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token))
      text.replace(at, token.size(), value);
  }
  return text;
}

// An installation root and a folder outside it, both empty at the start.
class GameStatusCheck : public ::testing::Test {
 protected:
  TempDir root_;
  TempDir outside_;
};

TEST_F(GameStatusCheck, ReportsWhatIsInstalled) {
  // The cases fix the order in which executables are preferred: the one in the data folder's bin,
  // then the plain build, then the USA build. If the data folder lies outside the root, its
  // executable counts as found but is shown as "game-data/bin/grendo.exe". A settings file with
  // one refused value, such as a RenderScale of -1, is ignored as a whole, so its GameDataRoot
  // does not apply either.
  const std::vector<Case> cases = {
      {"nothing installed", "", {}, status(false, false, false, "game-data", usa_build)},
      {"extracted game data and a built executable, nothing unpacked",
       "",
       {"game-data/default.xex", "game-data/bin/grendo.exe"},
       status(true, false, true, "game-data", "game-data/bin/grendo.exe")},
      {"executable without game data is not ready",
       "",
       {"game-data/bin/grendo.exe"},
       status(false, false, true, "game-data", "game-data/bin/grendo.exe")},
      {"game data without an executable is not ready",
       "",
       {"game-data/default.xex", "game-data/unpacked/loaded-image.bin"},
       status(true, true, false, "game-data", usa_build)},
      {"unpacked image in the development folder",
       "",
       {"prototype-usa/private/loaded-image.bin"},
       status(false, true, false, "game-data", usa_build)},
      {"only the USA development build",
       "",
       {usa_build},
       status(false, false, true, "game-data", usa_build)},
      {"only the plain development build",
       "",
       {plain_build},
       status(false, false, true, "game-data", plain_build)},
      {"both development builds: the plain one is shown",
       "",
       {usa_build, plain_build},
       status(false, false, true, "game-data", plain_build)},
      {"game data build is shown before the development builds",
       "",
       {"game-data/bin/grendo.exe", plain_build},
       status(false, false, true, "game-data", "game-data/bin/grendo.exe")},
      {"a folder named default.xex counts",
       "",
       {"game-data/default.xex/", "game-data/bin/grendo.exe/"},
       status(true, false, true, "game-data", "game-data/bin/grendo.exe")},
      {"blank game data root behaves as game-data",
       R"({"GameDataRoot": "   "})",
       {"game-data/default.xex"},
       status(true, false, false, "game-data", usa_build)},
      {"empty game data root behaves as game-data",
       R"({"GameDataRoot": ""})",
       {"game-data/default.xex"},
       status(true, false, false, "game-data", usa_build)},
      {"relative game data root is trimmed and found under the root",
       R"({"GameDataRoot": " \tdata/usa\u00a0\u3000"})",
       {"data/usa/default.xex", "data/usa/bin/grendo.exe", "game-data/unpacked/loaded-image.bin"},
       status(true, false, true, "data/usa", "data/usa/bin/grendo.exe")},
      {"the default folder is not looked at when another is set",
       R"({"GameDataRoot": "elsewhere"})",
       {"game-data/default.xex", "game-data/bin/grendo.exe"},
       status(false, false, false, "elsewhere", usa_build)},
      {"absolute folder outside the root",
       R"({"GameDataRoot": "  {outside}/data "})",
       {"{outside}/data/default.xex", "{outside}/data/bin/grendo.exe"},
       status(true, false, true, "{outside}/data", "game-data/bin/grendo.exe")},
      {"absolute folder outside the root without an executable",
       R"({"GameDataRoot": "{outside}/data"})",
       {"{outside}/data/unpacked/loaded-image.bin", plain_build},
       status(false, true, true, "{outside}/data", plain_build)},
      {"absolute folder inside the root is shown relative to it",
       R"({"GameDataRoot": "{root}/custom/data"})",
       {"custom/data/default.xex", "custom/data/bin/grendo.exe"},
       status(true, false, true, "custom/data", "custom/data/bin/grendo.exe")},
      {"unreadable settings file means the default folder",
       "",
       {"private/launcher-usa.json/", "game-data/default.xex"},
       status(true, false, false, "game-data", usa_build)},
      {"settings refused by the read rules mean the default folder",
       R"({"GameDataRoot": "elsewhere", "RenderScale": -1})",
       {"game-data/default.xex"},
       status(true, false, false, "game-data", usa_build)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Each case gets its own numbered pair of folders, so files made for one case cannot count in
    // the next.
    const fs::path root = root_ / std::to_string(i);
    const fs::path outside = outside_ / std::to_string(i);
    // Needed for cases that create no file at all, whose root would otherwise not exist.
    fs::create_directories(root);
    // An empty text means that no settings file is written, which is a different case from a file
    // with an empty GameDataRoot.
    if (!c.settings.empty())
      write_text(settings_file_path(root), filled(c.settings, root, outside));
    for (const auto& relative : c.paths) {
      const std::string text = filled(relative, root, outside);
      // After the tokens are filled in, only paths in the outside folder start with a slash; the
      // others are placed under the root.
      const fs::path path = text.starts_with('/') ? fs::path(text) : root / text;
      // The trailing slash makes a folder even where a file is expected. That is how the settings
      // file becomes unreadable in one case, and how default.xex and grendo.exe become folders in
      // another.
      if (text.ends_with('/'))
        fs::create_directories(path);
      else
        write_text(path, "");
    }

    // Noted after the setup and before the check, to compare with afterwards.
    const bool had_settings = fs::exists(settings_file_path(root));

    auto expected = c.expected;
    // Only the data path can hold a token; the executable paths in the table are all relative to
    // the root and need no filling in.
    expected.gameDataPath = filled(expected.gameDataPath, root, outside);
    // Comparing the page objects covers all six fields at once and prints both in full when they
    // differ.
    EXPECT_EQ(game_status_to_json(check_game_status(root)), game_status_to_json(expected))
        << c.name;
    // Reading the status must not create a settings file as a side effect, nor remove one.
    EXPECT_EQ(fs::exists(settings_file_path(root)), had_settings) << c.name;
  }
}

TEST_F(GameStatusCheck, AGameDataFolderInTheHomeFolderIsLookedForThere) {
  // HOME points to the outside folder, so the executable can be found only if "~" is really
  // resolved; nothing is created under the root except the settings file.
  testing::ScopedEnvironment home("HOME", outside_.path().string());
  write_text(root_ / "private" / "launcher-usa.json", R"({"GameDataRoot": "~/grendo"})");
  fs::create_directories(outside_ / "grendo" / "bin");
  write_text(outside_ / "grendo" / "bin" / "grendo.exe", "");
  const auto found = check_game_status(root_.path());
  EXPECT_TRUE(found.hasExecutable);
  // The text as typed is what the page shows.
  EXPECT_EQ(found.gameDataPath, "~/grendo");
}

TEST(GameStatus, PageObjectHasTheSixKeysInOrder) {
  // Ready without an executable is a contradiction on purpose: the conversion has to pass the
  // flags on as they are and not work readiness out again. The quotes in the data path check the
  // escaping.
  const GameStatus status{true, false, false, true, "data \"x\"", "bin/grendo.exe"};
  // Comparing the dumped text, and not the parsed object, is what checks the order of the keys.
  EXPECT_EQ(game_status_to_json(status).dump(),
            R"({"hasGameData":true,"hasUnpackedImage":false,"hasExecutable":false,)"
            R"("isReady":true,"gameDataPath":"data \"x\"","executablePath":"bin/grendo.exe"})");
}

}  // namespace
}  // namespace velmoria::commands
