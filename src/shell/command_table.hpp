// The table of the page's commands and the bodies behind them, replaceable in tests.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/game_launch.hpp"
#include "commands/game_status.hpp"
#include "commands/settings.hpp"
#include "diagnostics/process_effects.hpp"
#include "platform/event_sink.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::shell {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
using CommandReply = std::function<void(CommandResult)>;

// The bodies behind the page's commands and, of the process effects, the exit
// (close_window, exit_app). The real ones are the defaults; tests replace what
// they need to observe.
struct CommandTableEffects : diagnostics::ProcessEffects {
  std::function<commands::GameStatus()> check_game_status;
  std::function<std::expected<commands::Settings, std::string>()> load_settings;
  std::function<std::expected<void, std::string>(const commands::Settings&)> save_settings;
  std::function<std::expected<void, std::string>(const commands::Settings&)> launch_game;
  // Given the ISO path the page shows now (empty when none), where it opens.
  std::function<std::expected<std::optional<std::string>, std::string>(std::string_view)>
      select_iso_file;
  std::function<std::expected<std::optional<std::string>, std::string>()> select_game_data_folder;
  std::function<std::expected<void, std::string>(std::shared_ptr<platform::EventSink>,
                                                 const std::string& iso_path, bool compile_binary)>
      start_game_build;
  // Cancels the running build; false when none runs.
  std::function<bool()> cancel_game_build;
  // Calls its argument with the running build's snapshot while no event of
  // the build can go out (see build::BuildSession::answer_snapshot).
  std::function<void(const std::function<void(nlohmann::ordered_json)>&)> build_session;
  std::function<std::expected<void, std::string>()> open_build_log;
  std::function<std::expected<void, std::string>()> open_game_data_folder;
  // Whether closing may end the launcher now (see confirm_close).
  std::function<bool()> confirm_close;
  std::function<bool()> is_diagnostic_mode;
  std::function<void(std::string_view)> log_page;
};

// A successful launch hands its runner to `launch_hand_over`.
CommandTableEffects system_command_table_effects(commands::RunnerHandOver launch_hand_over);

// The launcher's command handler: the table of page commands by exact name.
class CommandTable {
 public:
  CommandTable(std::shared_ptr<platform::WindowHandle> window,
               std::shared_ptr<platform::EventSink> events, CommandTableEffects effects);

  // Runs the command and sends exactly one reply (close_window and exit_app end
  // the process instead). Returns false, without replying, for a name that is
  // not in the table.
  bool dispatch(std::string_view command, const nlohmann::json& arguments,
                const CommandReply& reply) const;

 private:
  std::shared_ptr<platform::WindowHandle> window_;
  std::shared_ptr<platform::EventSink> events_;
  CommandTableEffects effects_;
};

// The bridge's text for an argument that is missing or of the wrong type.
std::string invalid_argument_text(std::string_view argument, std::string_view command,
                                  std::string_view reason);

}  // namespace velmoria::shell
