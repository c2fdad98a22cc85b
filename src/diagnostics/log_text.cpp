// Making a message safe for one log record: bounded, escaped controls, well-formed UTF-8.
#include "diagnostics/log_text.hpp"

namespace velmoria::diagnostics {
namespace {

// One well-formed UTF-8 sequence at the start of a text; length 0 when the
// first byte starts none (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF or a sequence cut short).
struct Sequence {
  std::size_t length = 0;
  char32_t code_point = 0;
};

Sequence first_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {1, lead};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length)
    return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u)
      return {};
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {};
  return {length, value};
}

// Characters above ASCII that move text or the cursor around without showing.
bool is_hidden_control(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// "\x" or "\u" and `digits` lower-case hex digits of `value`.
std::string escaped(char kind, char32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text = {'\\', kind};
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    text += hex[(value >> shift) & 0xFu];
  return text;
}

}  // namespace

std::string log_text(std::string_view message, LineFeeds line_feeds, std::size_t limit) {
  std::string written;
  written.reserve(message.size() < limit ? message.size() : limit);
  std::size_t at = 0;
  std::string piece;
  while (at < message.size()) {
    const std::string_view rest = message.substr(at);
    const Sequence sequence = first_sequence(rest);
    const std::size_t consumed = sequence.length == 0 ? 1 : sequence.length;
    const char32_t c = sequence.code_point;
    if (sequence.length == 0) {
      piece = escaped('x', static_cast<unsigned char>(rest.front()), 2);
    } else if (c == '\n') {
      piece = line_feeds == LineFeeds::kept ? "\n" : "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      piece = escaped('x', c, 2);
    } else if (is_hidden_control(c)) {
      piece = escaped('u', c, 4);
    } else {
      piece = rest.substr(0, consumed);
    }
    if (written.size() + piece.size() > limit)
      break;
    written += piece;
    at += consumed;
  }
  if (const std::size_t left_out = message.size() - at; left_out > 0)
    written +=
        " [" + std::to_string(left_out) + (left_out == 1 ? " byte" : " bytes") + " left out]";
  return written;
}

}  // namespace velmoria::diagnostics
