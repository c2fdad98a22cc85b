// The command line the Windows port starts the game and the new launcher
// with: split by the C runtime's documented rules, it gives back the program
// and every argument. The input is the program and the arguments split at NUL
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_property.hpp"
#include "platform/rules/windows_command_line.hpp"
#include "windows_split.hpp"

namespace {

using velmoria::fuzz::fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmoria;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (;;) {
    const auto end = input.find('\0');
    parts.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos)
      break;
    input.remove_prefix(end + 1);
  }
  const std::string program = parts.front();
  const std::vector<std::string> arguments(parts.begin() + 1, parts.end());

  for (const std::string& argument : parts) {
    const std::string quoted = platform::quote_windows_argument(argument);
    const auto split = fuzz::split_windows_command_line("program " + quoted);
    if (split.size() != 2 || split[1] != argument)
      fail("a quoted argument does not read back as itself");
    const bool enclosed = quoted.starts_with('"');
    const bool needs = argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
    if (enclosed != needs)
      fail("an argument was enclosed in quotes without need, or not when needed");
  }

  // A program's path holds no quote on Windows, and a file's never ends in a
  // backslash; the program name has no escapes to undo those.
  if (program.find('"') != std::string::npos || program.ends_with('\\'))
    return 0;
  const std::string line = platform::build_windows_command_line(program, arguments);
  const auto split = fuzz::split_windows_command_line(line);
  if (split != parts)
    fail("the command line does not split into the program and its arguments");
  return 0;
}
