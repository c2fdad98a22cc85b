/*
 * Builds the arguments for the new launcher and replaces the running process with it. The
 * arguments exist as a list and as one quoted text, and both must keep the same switches in the
 * same order. Starting and exiting go through HandOverActions, and the exit comes only after a
 * successful start.
 */
#include "update/hand_over.hpp"

#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/windows_command_line.hpp"

namespace velmoria::update {

// The forwarded arguments must stay last, behind "/ARGS". With forward set and nothing to forward,
// "/R" and "/ARGS" are still there.
std::vector<std::string> hand_over_arguments(std::span<const std::string> forwarded, bool forward) {
  std::vector<std::string> arguments = {"/P", "/UPDATE"};
  if (forward) {
    arguments.emplace_back("/R");
    arguments.emplace_back("/ARGS");
    arguments.insert(arguments.end(), forwarded.begin(), forwarded.end());
  }
  return arguments;
}

std::string quote_hand_over_argument(std::string_view argument) {
  return platform::quote_windows_argument(argument, " \t/");
}

// Forwarding --tab and "a b" gives: /P /UPDATE /R /ARGS --tab "a b". The fixed switches stay
// unquoted although they hold a "/".
std::string hand_over_parameter_text(std::span<const std::string> forwarded, bool forward) {
  std::string text = "/P /UPDATE";
  if (forward) {
    text += " /R /ARGS";
    for (const std::string& argument : forwarded)
      text += " " + quote_hand_over_argument(argument);
  }
  return text;
}

HandOverActions system_hand_over_actions() {
  return {
      .start = [](const std::filesystem::path& program,
                  const std::vector<std::string>& arguments) -> std::expected<void, std::string> {
        platform::SpawnRequest request;
        request.program = program;
        request.arguments = arguments;
        // The new launcher runs on after we end; it is not waited for.
        auto child = platform::spawn(request);
        if (!child)
          return std::unexpected(child.error());
        return {};
      },
      .exit = [](int code) { platform::exit_now(code); },
  };
}

std::expected<void, std::string> hand_over(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments,
                                           const HandOverActions& actions) {
  // On failure the old launcher keeps running and the caller gets the error to report.
  if (auto started = actions.start(executable, arguments); !started)
    return std::unexpected("Could not start the new launcher: " + started.error());
  actions.exit(0);
  return {};
}

}  // namespace velmoria::update
