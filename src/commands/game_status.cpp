// What of the game is installed, read from the files in the game data folder.
#include "commands/game_status.hpp"

#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "platform/files.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::commands {
namespace {

namespace fs = std::filesystem;

// Probes a fixed set of places on disk and turns the results into a status record for the page.
// check_game_status loads the settings, passes GameDataRoot through game_data_text and
// game_data_folder, and tests the paths built from that folder and the root. The flags come from
// existence tests alone, and nothing is opened to check its content. The two display paths are
// worked out afterwards, and game_status_to_json turns the finished record into JSON. The relative
// path below is shared by both prototype builds.
const fs::path release_build = fs::path("out") / "build" / "win-amd64-release" / "grendo.exe";

}  // namespace

nlohmann::ordered_json game_status_to_json(const GameStatus& status) {
  // Each inner pair starts with a string, which is why the library builds an object here and not
  // an array of arrays.
  return nlohmann::ordered_json{
      {"hasGameData", status.hasGameData},     {"hasUnpackedImage", status.hasUnpackedImage},
      {"hasExecutable", status.hasExecutable}, {"isReady", status.isReady},
      {"gameDataPath", status.gameDataPath},   {"executablePath", status.executablePath},
  };
}

std::string game_data_text(std::string_view game_data_root) {
  const auto trimmed = platform::trim_white_space(game_data_root);
  return trimmed.empty() ? std::string("game-data") : std::string(trimmed);
}

// The home prefix is expanded before the absolute test, because a path that becomes absolute
// through it must not be placed under the root.
fs::path game_data_folder(const fs::path& root, std::string_view game_data_text) {
  auto folder = platform::path_from_utf8(
      platform::expand_home_prefix(game_data_text, platform::home_folder_for_tilde()));
  return folder.is_absolute() ? folder : root / folder;
}

GameStatus check_game_status(const fs::path& root) {
  // A settings file that exists but cannot be read counts as defaults here, so the check goes on
  // with "game-data".
  const auto settings = load_settings(root).value_or(Settings{});
  const auto text = game_data_text(settings.GameDataRoot);
  const auto data = game_data_folder(root, text);

  const auto in_data_bin = data / "bin" / "grendo.exe";
  const auto usa_build = root / "prototype-usa" / release_build;
  const auto plain_build = root / "prototype" / release_build;

  GameStatus status;
  status.hasGameData = platform::path_exists(data / "default.xex");
  status.hasUnpackedImage =
      platform::path_exists(data / "unpacked" / "loaded-image.bin") ||
      platform::path_exists(root / "prototype-usa" / "private" / "loaded-image.bin");
  status.hasExecutable = platform::path_exists(in_data_bin) || platform::path_exists(usa_build) ||
                         platform::path_exists(plain_build);
  // The unpacked image does not count towards readiness.
  status.isReady = status.hasExecutable && status.hasGameData;

  // A folder under the root is shown by its remainder: with root C:\v and data C:\v\game-data the
  // page gets "game-data". Elsewhere the trimmed setting is shown as the user wrote it.
  const auto data_inside = platform::remainder_inside(root, data);
  status.gameDataPath = data_inside ? platform::path_to_utf8(*data_inside) : text;

  // The display path is decided apart from the flag above and prefers the
  // plain build over the USA one when both exist.
  // The fixed texts take the system's separator, as the remainder does.
  const auto shown = [](std::string_view fixed) {
    return platform::path_to_utf8(platform::path_from_relative_utf8(fixed));
  };
  if (platform::path_exists(in_data_bin)) {
    const auto inside = platform::remainder_inside(root, in_data_bin);
    status.executablePath =
        inside ? platform::path_to_utf8(*inside) : shown("game-data/bin/grendo.exe");
  } else if (platform::path_exists(plain_build)) {
    status.executablePath = shown("prototype/out/build/win-amd64-release/grendo.exe");
  } else {
    // This is also the text when no executable exists at all, so the path proves nothing without
    // hasExecutable.
    status.executablePath = shown("prototype-usa/out/build/win-amd64-release/grendo.exe");
  }
  return status;
}

GameStatus check_game_status() {
  return check_game_status(find_installation_root());
}

}  // namespace velmoria::commands
