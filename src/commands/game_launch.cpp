#include "commands/game_launch.hpp"

#include <charconv>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/child_output.hpp"
#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "platform/programs.hpp"
#include "platform/system.hpp"
#include "platform/utf8.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::commands {
namespace {

// A value of the user's text is taken as a parameter name when it looks like
// one ("-Debug", "-Bloom:$true", "–x"): PowerShell's -File binding does so. A
// name that ends in a colon takes the next argument as its value, whatever it
// holds.
std::string text_parameter(std::string_view name) {
  return "-" + std::string(name) + ":";
}

std::string switch_argument(std::string_view name, bool value) {
  return "-" + std::string(name) + (value ? ":$true" : ":$false");
}

// What the runner said before it ended; invalid UTF-8 counts as nothing said.
std::string utf8_or_empty(std::string bytes) {
  if (!platform::is_valid_utf8(bytes))
    return {};
  return bytes;
}

std::string early_exit_message(const platform::ExitStatus& status, std::string_view output) {
  std::string_view said = platform::trim_white_space(output);
  if (said.empty())
    said = runner_silent_text;
  return "Game failed to start (exit status " + platform::exit_status_text(status) + "):\n\n" +
         std::string(said);
}

}  // namespace

std::string game_data_argument(std::string_view game_data_root,
                               const std::filesystem::path& installation_root) {
  // A home folder typed as "~/..." is resolved here, as everywhere else the
  // folder is used; the setting itself keeps the text as typed.
  const std::string_view trimmed_setting = platform::trim_white_space(game_data_root);
  const std::string expanded =
      platform::expand_home_prefix(trimmed_setting, platform::home_folder_for_tilde());
  if (expanded != trimmed_setting)
    game_data_root = expanded;
  const auto as_stored = platform::path_from_utf8(game_data_root);
  if (as_stored.is_absolute()) {
    if (auto inside = platform::remainder_inside(installation_root, as_stored))
      return platform::path_to_utf8(*inside);
    return std::string(game_data_root);
  }
  const std::string_view trimmed = platform::trim_white_space(game_data_root);
  return trimmed.empty() ? std::string("game-data") : std::string(trimmed);
}

std::string runner_float_text(double value) {
  // Fixed notation without a precision is the shortest round-trip form; the
  // largest double needs 309 digits before the point.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc())
    return {};
  return std::string(buffer, end);
}

std::vector<std::string> runner_arguments(const Settings& settings,
                                          const std::filesystem::path& installation_root) {
  return {
      "-NoLogo",
      "-NoProfile",
      "-ExecutionPolicy",
      "Bypass",
      "-File",
      platform::path_to_utf8(installation_root /
                             platform::path_from_relative_utf8(runner_script_path)),
      text_parameter("WindowSize"),
      settings.WindowSize,
      switch_argument("Fullscreen", settings.Fullscreen),
      switch_argument("VSync", settings.VSync),
      "-RenderScale",
      std::to_string(settings.RenderScale),
      text_parameter("PostEffect"),
      settings.PostEffect,
      text_parameter("Upscaler"),
      settings.Upscaler,
      text_parameter("RenderingPath"),
      settings.RenderingPath,
      text_parameter("FrameRateMode"),
      settings.FrameRateMode,
      text_parameter("InputMode"),
      settings.InputMode,
      "-MouseSensitivity",
      runner_float_text(settings.MouseSensitivity),
      switch_argument("SkipIntroLogos", settings.SkipIntroLogos),
      switch_argument("SkipCutscenes", settings.SkipCutscenes),
      "-CutsceneSpeed",
      std::to_string(settings.CutsceneSpeed),
      text_parameter("GameDataRoot"),
      game_data_argument(settings.GameDataRoot, installation_root),
      text_parameter("Language"),
      settings.Language,
      switch_argument("StepFix", settings.StepFix),
      switch_argument("AnimSpeedFix", settings.AnimSpeedFix),
      switch_argument("DtSmoothing", settings.DtSmoothing),
      "-FovScale",
      runner_float_text(settings.FovScale),
      switch_argument("PauseBlur", settings.PauseBlur),
      switch_argument("DepthOfField", settings.DepthOfField),
      switch_argument("Bloom", settings.Bloom),
      text_parameter("Configuration"),
      settings.Configuration,
  };
}

platform::SpawnRequest runner_request(const Settings& settings,
                                      const std::filesystem::path& installation_root,
                                      bool diagnostic_mode) {
  platform::SpawnRequest request;
  request.program = platform::path_from_utf8(platform::powershell_program);
  request.arguments = runner_arguments(settings, installation_root);
  request.working_dir = installation_root;
  if (diagnostic_mode) {
    request.stdout_stream = platform::Stdio::file(
        installation_root / platform::path_from_relative_utf8(launch_log_path), false);
    request.stderr_to_stdout = true;
  } else {
    request.stdout_stream = platform::Stdio::null();
    request.stderr_stream = platform::Stdio::pipe();
  }
  request.creation_flags = runner_creation_flags;
  return request;
}

LaunchHooks default_launch_hooks() {
  return {[](std::chrono::milliseconds duration) { platform::sleep_for(duration); },
          [](int code) { platform::exit_now(code); }};
}

std::expected<void, std::string> launch_game(const Settings& settings) {
  return launch_game(find_installation_root(), settings, diagnostics::is_diagnostic_mode(),
                     default_launch_hooks());
}

std::expected<void, std::string> launch_game(const std::filesystem::path& installation_root,
                                             const Settings& settings, bool diagnostic_mode,
                                             const LaunchHooks& hooks) {
  if (auto saved = save_settings(installation_root, settings); !saved)
    return saved;

  const auto script = installation_root / platform::path_from_relative_utf8(runner_script_path);
  if (!platform::path_exists(script))
    return std::unexpected("Runner script not found at: " + platform::path_to_utf8(script));

  const auto request = runner_request(settings, installation_root, diagnostic_mode);
  const auto log = installation_root / platform::path_from_relative_utf8(launch_log_path);
  if (diagnostic_mode) {
    // A failure here is reported by the creation of the log just below.
    (void)platform::create_folders(log.parent_path());
    // The child opens the log itself, so a log that cannot be made would only
    // show up as a failed start; create it here to say what actually failed.
    if (auto created = platform::write_file_atomically(log, ""); !created)
      return std::unexpected("Failed to create launch log: " + created.error());
  }

  auto child = platform::spawn(request);
  if (!child)
    return std::unexpected("Failed to spawn runner process: " + child.error());

  hooks.sleep(launch_check_delay);
  const auto state = child->try_wait();
  if (!state)
    return std::unexpected("Failed to monitor game process: " + state.error());

  if (const auto& ended = *state) {
    std::string output;
    if (diagnostic_mode) {
      output = utf8_or_empty(platform::read_file(log).value_or(std::string()));
    } else if (child->stderr_pipe) {
      // What arrived before a failed read is still what it said.
      output = utf8_or_empty(read_to_end(*child->stderr_pipe, "standard error").text);
    }
    return std::unexpected(early_exit_message(*ended, output));
  }

  // The runner is on its way; dropping `child` closes the launcher's end of its
  // pipe and leaves it running without us.
  diagnostics::start_guarded_thread("hand-over exit", [sleep = hooks.sleep,
                                                       exit_process = hooks.exit_process] {
    sleep(hand_over_delay);
    exit_process(0);
  }).detach();
  return {};
}

}  // namespace velmoria::commands
