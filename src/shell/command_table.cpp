// The page's commands: each name, its arguments read by the bridge's rules, and its body.
#include "shell/command_table.hpp"

#include <map>

#include "build/build_log.hpp"
#include "build/build_session.hpp"
#include "build/start_game_build.hpp"
#include "commands/file_pickers.hpp"
#include "commands/game_launch.hpp"
#include "commands/installation_root.hpp"
#include "commands/settings_store.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "platform/rules/expected_chain.hpp"
#include "platform/shell_open.hpp"
#include "shell/build_end_attention.hpp"
#include "shell/close_request.hpp"
#include "shell/window_drag.hpp"

namespace velmoria::shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Maps each command name the page sends to a body that reads its arguments, calls an effect or a
// window method, and turns the outcome into JSON or an error text. dispatch finds the body, hands
// it the arguments wrapped in Arguments, and passes its result to the reply.
// system_command_table_effects fills the effects with the real build, settings and dialog
// functions, so the bodies themselves don't depend on them. get_build_session stays outside the
// table because its reply is sent from inside the build session.
std::string json_type_name(const json& value) {
  if (value.is_number())
    return "number";
  return value.type_name();
}

// Reads one argument of the call by the bridge's rules: the key must be there
// and hold the argument's JSON type.
class Arguments {
 public:
  Arguments(std::string_view command, const json& arguments)
      : command_(command), arguments_(arguments) {}

  std::expected<std::string, std::string> string(std::string_view key) const {
    auto value = find(key);
    if (!value)
      return std::unexpected(value.error());
    if (!(*value)->is_string())
      return std::unexpected(wrong(key, "a string", **value));
    return (*value)->get<std::string>();
  }

  // The text under `key`, or the empty text when it is missing or no string.
  std::string optional_string(std::string_view key) const {
    auto value = find(key);
    return value && (*value)->is_string() ? (*value)->get<std::string>() : std::string();
  }

  // Nothing is converted: 0, 1 and "true" are refused, just as a missing key is.
  std::expected<bool, std::string> boolean(std::string_view key) const {
    auto value = find(key);
    if (!value)
      return std::unexpected(value.error());
    if (!(*value)->is_boolean())
      return std::unexpected(wrong(key, "a boolean", **value));
    return (*value)->get<bool>();
  }

  // Checks only that the key is there; the shape of the value is judged by settings_from_json,
  // whose error becomes the reason in the bridge's text.
  std::expected<commands::Settings, std::string> settings(std::string_view key) const {
    auto value = find(key);
    if (!value)
      return std::unexpected(value.error());
    auto settings = commands::settings_from_json(**value);
    if (!settings)
      return std::unexpected(invalid_argument_text(key, command_, settings.error()));
    return settings;
  }

 private:
  // Returns a pointer into the caller's JSON, so nothing is copied. Arguments that are not an
  // object count as lacking the key. A key that holds null is found, so string() reports it as
  // "invalid type: null" and not as missing.
  std::expected<const json*, std::string> find(std::string_view key) const {
    if (arguments_.is_object()) {
      if (auto found = arguments_.find(key); found != arguments_.end())
        return &*found;
    }
    return std::unexpected(
        invalid_argument_text(key, command_, "missing required key `" + std::string(key) + "`"));
  }

  // An isoPath of 5 sent to start_game_build gives "invalid args `isoPath` for command
  // `start_game_build`: invalid type: number, expected a string".
  std::string wrong(std::string_view key, std::string_view expected, const json& value) const {
    return invalid_argument_text(
        key, command_,
        "invalid type: " + json_type_name(value) + ", expected " + std::string(expected));
  }

  // Both members only refer to what the caller of dispatch holds, so an Arguments must not be kept
  // beyond the call it was made for.
  std::string_view command_;
  const json& arguments_;
};

// Success has no value to send, so the page gets JSON null; an error text passes through
// unchanged.
CommandResult null_or_error(const std::expected<void, std::string>& outcome) {
  return outcome | platform::transform([] { return ordered_json(nullptr); });
}

// Keeps three outcomes apart for the page: the picked path as text, null when there is no pick,
// and an error text when picking failed.
CommandResult optional_text(const std::expected<std::optional<std::string>, std::string>& pick) {
  return pick | platform::transform([](const std::optional<std::string>& text) {
           return text ? ordered_json(*text) : ordered_json(nullptr);
         });
}

}  // namespace

std::string invalid_argument_text(std::string_view argument, std::string_view command,
                                  std::string_view reason) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

CommandTableEffects system_command_table_effects(commands::RunnerHandOver launch_hand_over) {
  auto effects = diagnostics::with_system_process_effects<CommandTableEffects>();
  effects.check_game_status = [] { return commands::check_game_status(); };
  effects.load_settings = [] { return commands::load_settings(); };
  effects.save_settings = [](const commands::Settings& s) { return commands::save_settings(s); };
  // The hand-over is moved into the callable, which then owns it for as long as the effects live.
  effects.launch_game = [hand_over = std::move(launch_hand_over)](
                            const commands::Settings& s) -> std::expected<void, std::string> {
    // A launch ends the launcher, and with it a running build.
    if (auto refused = build::refuse_launch_while_building(commands::find_installation_root());
        !refused)
      return refused;
    return commands::launch_game(s, hand_over);
  };
  effects.select_iso_file = [](std::string_view current) {
    return commands::select_iso_file(current);
  };
  effects.select_game_data_folder = [] { return commands::select_game_data_folder(); };
  effects.start_game_build = [](std::shared_ptr<platform::EventSink> events,
                                const std::string& iso_path, bool compile_binary) {
    return build::start_game_build(std::move(events), iso_path, compile_binary);
  };
  // The session is looked up by installation root on each call and not kept here, as in the
  // build_session effect below and in the close request's effects.
  effects.cancel_game_build = [] {
    return build::build_session_for(commands::find_installation_root()).cancel();
  };
  effects.build_session = [](const std::function<void(ordered_json)>& answer) {
    build::build_session_for(commands::find_installation_root()).answer_snapshot(answer);
  };
  effects.open_build_log = [] {
    return build::open_newest_build_log(commands::find_installation_root(),
                                        platform::open_with_default_program);
  };
  effects.open_game_data_folder = [] {
    return build::open_game_data_folder(commands::find_installation_root(),
                                        platform::open_with_default_program);
  };
  // The effects are built anew for each close, but the default CloseState is one per process, so
  // an earlier Yes is still remembered.
  effects.confirm_close = [] { return confirm_close(system_close_request_effects()); };
  effects.is_diagnostic_mode = [] { return diagnostics::is_diagnostic_mode(); };
  effects.log_page = [](std::string_view message) { diagnostics::log_page(message); };
  return effects;
}

// The effects are called without a check for empty ones: a std::function left unset throws
// std::bad_function_call when its command runs.
CommandTable::CommandTable(std::shared_ptr<platform::WindowHandle> window,
                           std::shared_ptr<platform::EventSink> events, CommandTableEffects effects)
    : window_(std::move(window)), events_(std::move(events)), effects_(std::move(effects)) {}

bool CommandTable::dispatch(std::string_view command, const json& arguments,
                            const CommandReply& reply) const {
  using Body = CommandResult (*)(const CommandTable&, const Arguments&);
  // Built once, on the first dispatch, and shared by all CommandTable objects. The bodies are
  // therefore plain function pointers without captures and reach their own object through `self`;
  // a lambda that captured something would not convert to Body.
  static const std::map<std::string_view, Body> table = {
      {"cancel_game_build",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // False means that no build was there to cancel, which the page receives as an error and
         // not as null.
         if (!self.effects_.cancel_game_build())
           return std::unexpected(std::string("No build is running."));
         return ordered_json(nullptr);
       }},
      {"open_build_log",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return null_or_error(self.effects_.open_build_log());
       }},
      {"open_game_data_folder",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return null_or_error(self.effects_.open_game_data_folder());
       }},
      {"check_game_status",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return commands::game_status_to_json(self.effects_.check_game_status());
       }},
      {"close_window",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // During a build the user is asked first; No keeps everything.
         if (!self.effects_.confirm_close())
           return ordered_json(nullptr);
         (void)self.window_->close();
         // Follows the close whatever its result, which is dropped, so a window that fails to
         // close does not keep the process alive.
         self.effects_.exit_process(0);
         // Reached only when exit_process returns, as a replacement used in a test may; the page
         // then still gets its one reply.
         return ordered_json(nullptr);
       }},
      {"exit_app",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // Ends at once, without the confirm_close question that close_window asks first.
         self.effects_.exit_process(0);
         return ordered_json(nullptr);
       }},
      {"is_dev_mode",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return ordered_json(self.effects_.is_diagnostic_mode());
       }},
      {"is_window_maximized",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // A failed query is reported as not maximized, so the page always gets a boolean here.
         return ordered_json(self.window_->is_maximized().value_or(false));
       }},
      {"launch_game",
       [](const CommandTable& self, const Arguments& args) -> CommandResult {
         // The launch runs only when the settings could be read; otherwise the reading error is
         // the reply and nothing is started.
         return args.settings("settings") |
                platform::and_then([&self](const commands::Settings& settings) {
                  return null_or_error(self.effects_.launch_game(settings));
                });
       }},
      {"load_settings",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return self.effects_.load_settings() |
                platform::transform([](const commands::Settings& settings) {
                  return commands::settings_to_json(settings);
                });
       }},
      {"log_message",
       [](const CommandTable& self, const Arguments& args) -> CommandResult {
         auto message = args.string("msg");
         if (!message)
           return std::unexpected(message.error());
         self.effects_.log_page(*message);
         return ordered_json(nullptr);
       }},
      {"minimize_window",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         (void)self.window_->minimize();
         // The window's result is dropped, so null tells the page that the request was made, not
         // that it succeeded.
         return ordered_json(nullptr);
       }},
      {"save_settings",
       [](const CommandTable& self, const Arguments& args) -> CommandResult {
         return args.settings("settings") |
                platform::and_then([&self](const commands::Settings& settings) {
                  return null_or_error(self.effects_.save_settings(settings));
                });
       }},
      {"select_game_data_folder",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         return optional_text(self.effects_.select_game_data_folder());
       }},
      {"select_iso_file",
       [](const CommandTable& self, const Arguments& args) -> CommandResult {
         // `isoPath` is optional: only where the dialog opens depends on it.
         return optional_text(self.effects_.select_iso_file(args.optional_string("isoPath")));
       }},
      {"start_drag_window",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // A maximized window is not dragged; a failed question counts as no.
         if (!self.window_->is_maximized().value_or(false))
           start_window_drag(self.window_);
         return ordered_json(nullptr);
       }},
      {"start_game_build",
       [](const CommandTable& self, const Arguments& args) -> CommandResult {
         // Both arguments are read before anything starts. They are checked in this order, so when
         // both are wrong only isoPath is named in the error.
         auto iso_path = args.string("isoPath");
         if (!iso_path)
           return std::unexpected(iso_path.error());
         auto compile_binary = args.boolean("compileBinary");
         if (!compile_binary)
           return std::unexpected(compile_binary.error());
         // The build gets the page's event sink wrapped in BuildEndAttention: each event still
         // reaches the page, and the one that ends the build also makes the window ask for
         // attention.
         return null_or_error(self.effects_.start_game_build(
             std::make_shared<BuildEndAttention>(self.events_, self.window_), *iso_path,
             *compile_binary));
       }},
      {"toggle_maximize_window",
       [](const CommandTable& self, const Arguments&) -> CommandResult {
         // When the query fails there is no known state to toggle from, so the window is left as
         // it is and the reply is still null.
         if (auto maximized = self.window_->is_maximized()) {
           (void)(*maximized ? self.window_->unmaximize() : self.window_->maximize());
         }
         return ordered_json(nullptr);
       }},
  };
  // The callback holds `reply` by reference, so it must run before the build_session effect
  // returns; keeping it for later would leave it pointing at a reply that may be gone.
  if (command == "get_build_session") {
    // Answered from inside the session, so that the answer takes its place
    // among the build's events exactly where the snapshot was taken.
    effects_.build_session([&reply](ordered_json snapshot) { reply(std::move(snapshot)); });
    return true;
  }
  // Names are compared whole and with case, so "Load_Settings" is not found and gives false with
  // no reply sent.
  const auto found = table.find(command);
  if (found == table.end())
    return false;
  // The body returns its result before the reply is called, so an error and a value take the same
  // path and each table command replies once.
  reply(found->second(*this, Arguments(command, arguments)));
  return true;
}

}  // namespace velmoria::shell
