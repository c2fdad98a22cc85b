// Quoting arguments into a Windows command line.
#include "platform/rules/windows_command_line.hpp"

namespace velmoria::platform {

std::string quote_windows_argument(std::string_view argument) {
  return quote_windows_argument(argument, " \t\n\v\"");
}

std::string quote_windows_argument(std::string_view argument, std::string_view enclose_on) {
  const bool enclose =
      argument.empty() || argument.find_first_of(enclose_on) != std::string_view::npos;
  std::string quoted = enclose ? "\"" : "";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Every backslash before a quote is doubled, and the quote itself escaped.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote are doubled so it stays a quote.
  quoted.append(enclose ? backslashes * 2 : backslashes, '\\');
  if (enclose)
    quoted += '"';
  return quoted;
}

std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& arguments) {
  std::string line = quote_windows_argument(program);
  for (const auto& argument : arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace velmoria::platform
