// The C runtime's documented command-line split, written apart to check our quoting.
#pragma once

// A command line split as the Microsoft C runtime documents it ("Parsing C
// command-line arguments"), written from those rules alone so that the
// quoting is checked against them and not against itself:
//
// - the program name (argv[0]) ends at a blank or tab outside quotes; quotes
//   only group, and no backslash escapes anything there;
// - arguments are separated by blanks and tabs outside quotes;
// - backslashes are literal unless they precede a quote: 2n backslashes and a
//   quote give n backslashes and a quote that opens or closes, 2n+1 give n
//   backslashes and a literal quote;
// - inside quotes, two quotes give one literal quote;
// - a line that ends inside quotes ends the last argument there.
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::fuzz {

inline bool is_separator(char c) {
  return c == ' ' || c == '\t';
}

inline std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !is_separator(line[i])); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else
      program += line[i];
  }
  arguments.push_back(program);

  for (;;) {
    while (i < line.size() && is_separator(line[i]))
      ++i;
    if (i == line.size())
      return arguments;
    std::string argument;
    quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t count = 0;
        while (i < line.size() && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(count, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && is_separator(c)) {
        break;
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace velmoria::fuzz
