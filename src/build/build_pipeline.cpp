// The build's stages in order, run on the build's own thread and reported as events.
#include "build/build_pipeline.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "build/script_runner.hpp"
#include "commands/settings.hpp"
#include "commands/settings_store.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::build {
namespace {

// Runs a build as a list of script stages and tells the page about it through events. stages_of
// turns the request into two or three stages; run_build_pipeline announces each one, runs its
// script and stops at the first cancel or failure. During the first stage a second thread measures
// the target folder and moves the bar, and it is joined before that stage's result is looked at.
// Events go out through emit, which keeps a failing page from ending the build. The target folder
// functions turn the user's setting into the text the scripts receive.
void emit(platform::EventSink& shell, std::string_view event,
          const nlohmann::ordered_json& payload) {
  try {
    shell.emit(event, payload);
  } catch (const std::exception&) {
    // An event the page could not take is lost; the build goes on.
  }
}

void emit_log(platform::EventSink& shell, std::string text) {
  emit(shell, build_log_event, nlohmann::ordered_json(std::move(text)));
}

// One script run and its texts. The views point at string literals and constants that outlive the
// build; only the description and the arguments, which may hold the target folder, own their text.
struct Stage {
  std::string description;
  std::string_view step;
  std::string_view header_title;
  std::string_view script;
  std::vector<std::string> arguments;
  std::string_view failure_prefix;
};

// Paths follow "-Name:", so that PowerShell takes one that looks like a
// parameter ("-Debug") as the value (docs/ARCHITECTURE.md, "PowerShell").
std::vector<Stage> stages_of(const BuildRequest& request) {
  const auto& target = request.target_folder;
  // The order is the run order, and run_build_pipeline takes the first stage to be the extraction
  // when it starts the progress watch.
  std::vector<Stage> stages = {
      {"Extracting ISO files to " + target + "...",
       extract_step,
       "EXTRACTING ISO",
       "extract-iso.ps1",
       {"-IsoPath:", request.iso_path, "-OutputDir:", target},
       "Extraction failed: "},
      {"Unpacking default.xex executable...",
       unpack_step,
       "UNPACKING XEX",
       "unpack-xex-usa.ps1",
       {"-GameDataRoot:", target},
       "Unpacking XEX failed: "},
  };
  // The extra stage also moves the bar's marks: two stages start at 33 and 67 percent, three at
  // 25, 50 and 75.
  if (request.compile_binary) {
    // Always a release build: the Configuration setting is for the game runner.
    stages.push_back({"Compiling native game executable (grendo.exe)...",
                      compile_step,
                      "COMPILING GAME",
                      "build-usa.ps1",
                      {"-Configuration", "Release", "-GameDataRoot:", target},
                      "Compilation failed: "});
  }
  return stages;
}

// What the folder's files hold now; entries that go or cannot be read while
// the walk runs count as nothing.
std::uintmax_t folder_size(const std::filesystem::path& folder) {
  std::uintmax_t total = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator entry(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && entry != end;
       entry.increment(error)) {
    // Kept apart from the walk's own error, so a file that vanishes is left out of the sum without
    // ending the loop.
    std::error_code ignored;
    if (entry->is_regular_file(ignored)) {
      const auto size = entry->file_size(ignored);
      if (!ignored)
        total += size;
    }
  }
  return total;
}

// While the extraction runs, the bar moves through its stage's share with the
// target folder's size against the disc image's, read once a second; it stays
// below the next stage's start until the stage has really ended.
class ExtractionProgress {
 public:
  // The thread holds the shell by reference, so the shell must outlive this object. The folder is
  // moved into the thread's own copy.
  ExtractionProgress(platform::EventSink& shell, std::filesystem::path folder,
                     std::uintmax_t image_size, int from, int to)
      : thread_([&shell, folder = std::move(folder), image_size, from, to](std::stop_token stop) {
          watch(stop, shell, folder, image_size, from, to);
        }) {}

 private:
  static void watch(std::stop_token stop, platform::EventSink& shell,
                    const std::filesystem::path& folder, std::uintmax_t image_size, int from,
                    int to) {
    // The highest percent sent so far. The bar never goes back, even if the folder shrinks between
    // two readings.
    int shown = from;
    std::mutex mutex;
    std::condition_variable_any wake;
    while (true) {
      {
        std::unique_lock lock(mutex);
        // The predicate is always false, so this waits the full second unless a stop request wakes
        // it. The call then returns false in both cases, which is why the stop is asked for
        // separately.
        if (wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; }) ||
            stop.stop_requested())
          return;
      }
      // The extracted files can outgrow the image, or the folder may have held files before, so
      // the share is capped at 1. watch_extraction has already ruled out an image size of zero.
      const double share =
          std::min(1.0, static_cast<double>(folder_size(folder)) / static_cast<double>(image_size));
      // With three stages the extraction runs from 25 to 50: half the image's size gives 25 +
      // floor(12.5) = 37, and the full size gives 49, not 50.
      const int percent =
          std::min(to - 1, from + static_cast<int>(std::floor((to - from) * share)));
      if (percent > shown) {
        shown = percent;
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["stage"] = 1;
        payload["percent"] = percent;
        emit(shell, build_stage_progress_event, payload);
      }
    }
  }

  // Stopped and joined when the watch is destroyed.
  std::jthread thread_;
};

// Without a readable, non-empty image there is nothing to measure against. The build still runs,
// but the bar then stays at the stage's start.
std::optional<ExtractionProgress> watch_extraction(const BuildRequest& request,
                                                   std::uint32_t total) {
  std::error_code error;
  const auto image_size =
      std::filesystem::file_size(platform::path_from_utf8(request.iso_path), error);
  if (error || image_size == 0)
    return std::nullopt;
  std::optional<ExtractionProgress> progress;
  progress.emplace(*request.shell,
                   request.installation_root / platform::path_from_utf8(request.target_folder),
                   image_size, stage_start_percent(1, total), stage_start_percent(2, total));
  return progress;
}

}  // namespace

int stage_start_percent(std::uint32_t stage, std::uint32_t total) {
  // Adding 0.5 before the floor rounds to the nearest whole percent: stage 2 of 2 is 66.67 and
  // becomes 67. Dividing by total + 1 leaves the last stage a share of its own below 100.
  return static_cast<int>(std::floor(100.0 * stage / (total + 1.0) + 0.5));
}

nlohmann::ordered_json build_progress_json(const BuildProgress& progress) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["stage"] = progress.stage;
  json["total"] = progress.total;
  json["description"] = progress.description;
  json["step"] = progress.step;
  if (progress.folder)
    json["folder"] = *progress.folder;
  return json;
}

std::string target_folder_for(const std::filesystem::path& installation_root,
                              std::string_view game_data_root) {
  std::string setting(platform::trim_white_space(game_data_root));
  if (setting.empty())
    return "game-data";
  // Done before the absolute test, so that a home path leading into the installation root is
  // shortened like any other.
  setting = platform::expand_home_prefix(setting, platform::home_folder_for_tilde());
  const auto path = platform::path_from_utf8(setting);
  if (path.is_absolute()) {
    if (auto rest = platform::remainder_inside(installation_root, path))
      return platform::path_to_utf8(*rest);
  }
  // Either a relative path or an absolute one outside the root, with its home prefix already
  // expanded.
  return setting;
}

std::string determine_target_folder(const std::filesystem::path& installation_root) {
  const auto settings = commands::load_settings(installation_root);
  const auto game_data_root = settings ? settings->GameDataRoot : commands::Settings{}.GameDataRoot;
  return target_folder_for(installation_root, game_data_root);
}

void run_build_pipeline(const BuildRequest& request) {
  auto& shell = *request.shell;
  const auto stages = stages_of(request);
  const auto total = static_cast<std::uint32_t>(stages.size());

  // Sends the cancelled event itself when it answers true, so a caller must return at once or the
  // event would go out twice.
  const auto cancelled = [&] {
    if (!request.cancellation || !request.cancellation->cancelled())
      return false;
    emit(shell, build_cancelled_event, nullptr);
    return true;
  };
  for (std::uint32_t number = 1; number <= total; ++number) {
    if (cancelled())
      return;
    const Stage& stage = stages[number - 1];
    const auto progress = build_progress_json(
        {number, total, stage.description, stage.step,
         stage.step == extract_step ? std::optional(request.target_folder) : std::nullopt});
    emit(shell, build_stage_event, progress);
    emit_log(shell, "=== STAGE " + std::to_string(number) + "/" + std::to_string(total) + ": " +
                        std::string(stage.header_title) + " ===");
    if (number == 1) {
      emit_log(shell, "Source ISO: " + request.iso_path);
      emit_log(shell, "Target Folder: " + request.target_folder);
    }

    auto extraction = number == 1 ? watch_extraction(request, total) : std::nullopt;
    const auto result = run_script(request.installation_root, request.shell, stage.script,
                                   stage.arguments, request.cancellation.get());
    // Its last reading goes before the stage's end.
    extraction.reset();
    // Asked before the result is looked at: a script ended by a cancel may come back as a failure,
    // which must not be reported as an error. A cancel that arrives during the last stage also
    // wins over its success.
    if (cancelled())
      return;
    // The first failure ends the build, since later stages work on what earlier ones left in the
    // target folder.
    if (!result) {
      emit_log(shell, "ERROR in Stage " + std::to_string(number) + ": " + result.error());
      emit(shell, build_error_event, std::string(stage.failure_prefix) + result.error());
      return;
    }
  }

  emit_log(shell, "=== BUILD PIPELINE FINISHED SUCCESSFULLY! ===");
  emit(shell, build_complete_event, true);
}

}  // namespace velmoria::build
