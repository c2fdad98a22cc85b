// Starting the new launcher with "/UPDATE" and the forwarded arguments.
#include "update/hand_over.hpp"

#include "platform/process.hpp"
#include "platform/rules/windows_command_line.hpp"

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

std::expected<void, std::string> hand_over(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments,
                                           const HandOverEffects& effects) {
  if (auto started = effects.start(executable, arguments); !started)
    return std::unexpected("Could not start the new launcher: " + started.error());
  effects.exit_process(0);
  return {};
}

}  // namespace velmoria::update
