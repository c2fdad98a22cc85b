// Reading the relaunch counter from its variable's value.
#include "shell/relaunch_counter.hpp"

#include <limits>

namespace velmoria::shell {

std::uint32_t relaunch_count(std::optional<std::string_view> value) {
  if (!value)
    return 0;
  std::string_view digits = *value;
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty())
    return 0;
  std::uint64_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return 0;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so count stays far below the 64-bit limit however long the text
    // is.
    if (count > std::numeric_limits<std::uint32_t>::max())
      return 0;
  }
  return static_cast<std::uint32_t>(count);
}

}  // namespace velmoria::shell
