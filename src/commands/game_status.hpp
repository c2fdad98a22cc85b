// The game's installation status as the page shows it, and where the game data folder is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmoria::commands {

// How much of the game is installed. Members carry their JSON keys as names.
struct GameStatus {
  bool hasGameData = false;       // "default.xex" in the game data folder
  bool hasUnpackedImage = false;  // the unpacked image in either of its two places
  bool hasExecutable = false;     // grendo.exe in any of its three places
  bool isReady = false;           // hasExecutable and hasGameData
  std::string gameDataPath;       // for display only
  std::string executablePath;     // for display only

  bool operator==(const GameStatus&) const = default;
};

// The object sent to the page, keys in member order.
nlohmann::ordered_json game_status_to_json(const GameStatus& status);

// The `GameDataRoot` setting trimmed of Unicode white space, or "game-data" when
// nothing is left.
std::string game_data_text(std::string_view game_data_root);

// The game data text as a folder: itself when absolute, else under the root.
std::filesystem::path game_data_folder(const std::filesystem::path& root,
                                       std::string_view game_data_text);

// Looks at the files under the given installation root, reading its settings
// for the game data folder (defaults when they cannot be loaded). Never fails
// and changes nothing on disk.
GameStatus check_game_status(const std::filesystem::path& root);

// The same under the installation root found afresh.
GameStatus check_game_status();

}  // namespace velmoria::commands
