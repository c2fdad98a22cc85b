#include "update/hand_over.hpp"

#include "platform/process.hpp"
#include "platform/system.hpp"

namespace velmoria::update {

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
  const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string quoted = enclose ? "\"" : "";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, then the quote is escaped.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote would escape it, so they are doubled.
  quoted.append(enclose ? backslashes * 2 : backslashes, '\\');
  if (enclose)
    quoted += '"';
  return quoted;
}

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
        request.program = program.string();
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
  if (auto started = actions.start(executable, arguments); !started)
    return std::unexpected("Could not start the new launcher: " + started.error());
  actions.exit(0);
  return {};
}

}  // namespace velmoria::update
