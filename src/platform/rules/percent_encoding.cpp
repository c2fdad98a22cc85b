// Decoding percent escapes.
#include "platform/rules/percent_encoding.hpp"

namespace velmoria::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

// The scan goes once from left to right and never looks at its own output again, so "%2541" gives
// "%41" and not "A".
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] != '%') {
      decoded += text[index];
      continue;
    }
    // In "%2", index 0 + 2 equals the size 2, so a cut-off escape is refused before its missing
    // digit is read.
    if (index + 2 >= text.size())
      return std::nullopt;
    const int high = hex_value(text[index + 1]);
    const int low = hex_value(text[index + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    // "%2B" gives 2 * 16 + 11 = 43, the byte "+".
    decoded += static_cast<char>(high * 16 + low);
    index += 2;
  }
  return decoded;
}

}  // namespace velmoria::platform
