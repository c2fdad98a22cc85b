// The parameter text the Windows hand-over starts the new launcher with: read
// back by the C runtime's documented rules it is exactly the hand-over's
// arguments, and a forwarded argument is enclosed in quotes exactly when it is
// empty or holds a blank, a tab or a "/". The input is a flags byte (bit 0:
// forward the arguments) and the forwarded arguments split at NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_property.hpp"
#include "update/hand_over.hpp"
#include "windows_split.hpp"

namespace {

using velmoria::fuzz::fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmoria;
  if (size == 0)
    return 0;
  const bool forward = (data[0] & 1) != 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> forwarded;
  while (!input.empty()) {
    const auto end = input.find('\0');
    forwarded.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }

  for (const std::string& argument : forwarded) {
    const std::string quoted = update::quote_hand_over_argument(argument);
    // An unenclosed argument's own quotes are escaped, so it never begins with one.
    const bool enclosed = quoted.starts_with('"');
    const bool needs = argument.empty() || argument.find_first_of(" \t/") != std::string::npos;
    if (enclosed != needs)
      fail("a forwarded argument was enclosed without need, or not when needed");
  }

  const std::string text = update::hand_over_parameter_text(forwarded, forward);
  auto expected = update::hand_over_arguments(forwarded, forward);
  expected.insert(expected.begin(), "launcher.exe");
  if (fuzz::split_windows_command_line("launcher.exe " + text) != expected)
    fail("the parameter text does not read back as the hand-over's arguments");
  return 0;
}
