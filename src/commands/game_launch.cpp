// Launching the game: the runner's arguments, its start, its check and the late failure watch.
#include "commands/game_launch.hpp"

#include <array>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/child_output.hpp"
#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/log_text.hpp"
#include "diagnostics/panic.hpp"
#include "platform/files.hpp"
#include "platform/programs.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/rules/terminal_text.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"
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

// The output is the runner's as plain text: it is shown in an alert or a
// message box, which know no terminal, so colours and cursor movements
// (PowerShell colours its errors) would show as stray characters.
std::string failed_start_message(const platform::ExitStatus& status, std::string_view output) {
  std::string_view said = platform::trim_white_space(output);
  if (said.empty())
    said = runner_silent_text;
  return "Game failed to start (exit status " + platform::exit_status_text(status) + "):\n\n" +
         std::string(said);
}

// The last `count` lines of the text (a final line feed ends the last line).
std::string_view last_lines(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  if (start > 0 && text[start - 1] == '\n')
    --start;
  for (std::size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count)
      break;
  }
  return text.substr(start);
}

// Bytes of the runner's standard error kept for a late failure: far more than
// the lines shown of it.
constexpr std::size_t error_tail_bytes = 64 * 1024;
// How long a late failure waits for the rest of standard error once the
// runner has ended; a game it started may hold the pipe open for ever.
constexpr std::chrono::milliseconds error_tail_grace{500};

}  // namespace

class RunnerErrorTail {
 public:
  // Reads the pipe to its end on a guarded thread of its own, which keeps the
  // tail alive. Without a thread the pipe is closed: the runner's later
  // writes then fail rather than block.
  static std::shared_ptr<RunnerErrorTail> start_reading(platform::PipeReader pipe) {
    auto tail = std::make_shared<RunnerErrorTail>();
    try {
      diagnostics::start_guarded_thread("runner error reader", [tail,
                                                                pipe = std::move(pipe)]() mutable {
        tail->read_to_end(pipe);
      }).detach();
    } catch (const std::system_error&) {
      tail->finish();
    }
    return tail;
  }

  // What has arrived, once the stream has ended or `grace` has passed.
  std::string take(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    ended_changed_.wait_for(lock, grace, [this] { return ended_; });
    std::string_view text = text_;
    // What is left of a line cut at its start is no line of its own; with no
    // whole line left, a character the cut split is dropped.
    if (cut_) {
      if (const auto line_end = text.find('\n'); line_end != std::string_view::npos)
        text.remove_prefix(line_end + 1);
      while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80)
        text.remove_prefix(1);
    }
    return std::string(text);
  }

 private:
  void read_to_end(platform::PipeReader& pipe) {
    std::array<char, 4096> buffer{};
    for (;;) {
      const auto count = pipe.read(buffer);
      if (!count || *count == 0)
        break;
      std::lock_guard lock(mutex_);
      text_.append(buffer.data(), *count);
      if (text_.size() > error_tail_bytes) {
        text_.erase(0, text_.size() - error_tail_bytes);
        cut_ = true;
      }
    }
    pipe.close();
    finish();
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::string text_;
  bool cut_ = false;
  bool ended_ = false;
};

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

std::expected<LaunchLog, std::string> create_launch_log(
    const std::filesystem::path& installation_root) {
  const auto path = installation_root / platform::path_from_relative_utf8(launch_log_path);
  // A failure here is reported by the creation of the log just below.
  (void)platform::create_folders(path.parent_path());
  auto output = platform::create_fresh_file(path);
  if (!output)
    return std::unexpected("Failed to create launch log: " + output.error());
  auto errors = platform::duplicate_native_handle(output->get());
  if (!errors)
    return std::unexpected("Failed to clone file handle: " + errors.error());
  return LaunchLog{std::make_shared<const platform::OwnedHandle>(std::move(*output)),
                   std::make_shared<const platform::OwnedHandle>(std::move(*errors))};
}

platform::SpawnRequest runner_request(const Settings& settings,
                                      const std::filesystem::path& installation_root,
                                      const std::optional<LaunchLog>& launch_log) {
  platform::SpawnRequest request;
  request.program = platform::path_from_utf8(platform::powershell_program);
  request.arguments = runner_arguments(settings, installation_root);
  request.working_dir = installation_root;
  if (launch_log) {
    request.stdout_stream = platform::Stdio::open_file(launch_log->output);
    request.stderr_stream = platform::Stdio::open_file(launch_log->errors);
  } else {
    request.stdout_stream = platform::Stdio::null();
    request.stderr_stream = platform::Stdio::pipe();
  }
  request.creation_flags = runner_creation_flags;
  return request;
}

std::expected<void, std::string> launch_game(const Settings& settings, RunnerHandOver hand_over) {
  auto effects = diagnostics::with_system_process_effects<LaunchEffects>();
  effects.hand_over = std::move(hand_over);
  return launch_game(find_installation_root(), settings, diagnostics::is_diagnostic_mode(),
                     effects);
}

std::expected<void, std::string> launch_game(const std::filesystem::path& installation_root,
                                             const Settings& settings, bool diagnostic_mode,
                                             const LaunchEffects& effects) {
  if (auto saved = save_settings(installation_root, settings); !saved)
    return saved;

  const auto script = installation_root / platform::path_from_relative_utf8(runner_script_path);
  if (!platform::path_exists(script))
    return std::unexpected("Runner script not found at: " + platform::path_to_utf8(script));

  std::optional<LaunchLog> log;
  if (diagnostic_mode) {
    auto created = create_launch_log(installation_root);
    if (!created)
      return std::unexpected(std::move(created.error()));
    log = std::move(*created);
  }

  auto child = platform::spawn(runner_request(settings, installation_root, log));
  if (!child)
    return std::unexpected("Failed to spawn runner process: " + child.error());

  effects.sleep(launch_check_delay);
  const auto state = child->try_wait();
  if (!state)
    return std::unexpected("Failed to monitor game process: " + state.error());

  if (const auto& ended = *state) {
    std::string output;
    if (log) {
      output = utf8_or_empty(platform::read_open_file(log->output->get()).value_or(std::string()));
    } else if (child->stderr_pipe) {
      // What arrived before a failed read is still what it said.
      output = utf8_or_empty(read_to_end(*child->stderr_pipe, "standard error").text);
    }
    return std::unexpected(failed_start_message(*ended, platform::plain_terminal_text(output)));
  }

  // The runner is on its way. It is kept only to hear of a late failure.
  HandedOverRunner runner;
  if (diagnostic_mode) {
    runner.launch_log = log;
  } else if (child->stderr_pipe) {
    runner.error_tail = RunnerErrorTail::start_reading(std::move(*child->stderr_pipe));
    child->stderr_pipe.reset();
  }
  runner.child = std::move(*child);
  diagnostics::start_guarded_thread("hand-over", [sleep = effects.sleep,
                                                  hand_over = effects.hand_over,
                                                  runner = std::make_shared<HandedOverRunner>(
                                                      std::move(runner))] {
    sleep(hand_over_delay);
    hand_over(std::move(*runner));
  }).detach();
  return {};
}

std::optional<std::string> watch_for_late_failure(HandedOverRunner& runner,
                                                  std::chrono::milliseconds watch) {
  const auto state = runner.child.wait_for(watch);
  if (!state) {
    diagnostics::log_native("Could not watch the game runner after the hand-over: " +
                            state.error());
    return std::nullopt;
  }
  const auto& ended = *state;
  if (!ended || ended->success())
    return std::nullopt;
  std::string output;
  if (runner.launch_log) {
    output = utf8_or_empty(
        platform::read_open_file(runner.launch_log->output->get()).value_or(std::string()));
  } else if (runner.error_tail) {
    output = utf8_or_empty(runner.error_tail->take(error_tail_grace));
  }
  const std::string plain = platform::plain_terminal_text(output);
  return failed_start_message(*ended, last_lines(plain, late_failure_output_lines));
}

void end_after_hand_over(HandedOverRunner runner, const std::string& caption,
                         std::chrono::milliseconds watch,
                         const diagnostics::ProcessEffects& effects) {
  const auto failure = watch_for_late_failure(runner, watch);
  if (!failure) {
    effects.exit_process(0);
    return;
  }
  // The runner's output keeps to the record's one line, so it cannot pass for
  // records of its own.
  effects.log("Game runner failed after the hand-over: " +
              diagnostics::log_text(*failure, diagnostics::LineFeeds::escaped,
                                    std::numeric_limits<std::size_t>::max()));
  effects.show_error_box(caption, *failure);
  effects.exit_process(1);
}

}  // namespace velmoria::commands
