// One game build from ISO to game data folder: its request, its events, its target folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "build/build_cancellation.hpp"
#include "platform/event_sink.hpp"

namespace velmoria::build {

inline constexpr std::string_view build_stage_event = "build-stage";
inline constexpr std::string_view build_error_event = "build-error";
inline constexpr std::string_view build_complete_event = "build-complete";
// A build the user cancelled ends with this alone (payload null).
inline constexpr std::string_view build_cancelled_event = "build-cancelled";
// Within a long stage: {"stage": n, "percent": p}, p below the next stage's start.
inline constexpr std::string_view build_stage_progress_event = "build-stage-progress";

// The steps a build's stages take, as "build-stage" names them for the page's
// own text of the stage.
inline constexpr std::string_view extract_step = "extract";
inline constexpr std::string_view unpack_step = "unpack";
inline constexpr std::string_view compile_step = "compile";

// The payload of "build-stage". `description` is the English line; `step` and,
// for the extraction, `folder` (the target folder the description names) let
// the page say the same in its language.
struct BuildProgress {
  std::uint32_t stage = 0;
  std::uint32_t total = 0;
  std::string description;
  std::string_view step;
  std::optional<std::string> folder;
};

// Where the bar stands when a stage starts: stage / (total + 1), in whole
// percent, halves up.
int stage_start_percent(std::uint32_t stage, std::uint32_t total);

// "stage", "total", "description", "step" and, when there is one, "folder",
// in that order.
nlohmann::ordered_json build_progress_json(const BuildProgress& progress);

// One accepted build. The target folder is settled when the build is accepted
// (see `determine_target_folder`), so the folder checked against running builds
// is the very one the scripts are given.
struct BuildRequest {
  std::shared_ptr<platform::EventSink> shell;
  std::filesystem::path installation_root;
  std::string iso_path;  // exactly as the page sent it
  bool compile_binary = false;
  std::string target_folder;
  std::shared_ptr<BuildCancellation> cancellation;  // none: the build cannot be cancelled
};

// The game data folder as the scripts receive it: `GameDataRoot` trimmed,
// "game-data" when nothing is left; an absolute path inside the installation
// root becomes the rest after the root (empty for the root itself), since the
// scripts run in the root. Anything else is passed on as it is.
std::string target_folder_for(const std::filesystem::path& installation_root,
                              std::string_view game_data_root);

// `target_folder_for` with the `GameDataRoot` of the installation's settings
// file; when the settings cannot be loaded, the default settings' value.
std::string determine_target_folder(const std::filesystem::path& installation_root);

// Runs the whole build on the calling thread: extraction, unpacking and, with
// the compile flag, compilation. Reports only through the shell's events and
// always ends with exactly one "build-complete", "build-error" or, when it was
// cancelled, "build-cancelled" (no later stage starts, no error is reported).
void run_build_pipeline(const BuildRequest& request);

}  // namespace velmoria::build
