// Taking terminal control sequences out of a child's output before it is shown.
#include "platform/rules/terminal_text.hpp"

#include <cstddef>

namespace velmoria::platform {
namespace {

constexpr char escape = '\x1b';

// C1 controls are U+0080..U+009F, two bytes in UTF-8: C2 80..C2 9F.
bool is_c1_at(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// The end of a control sequence's parameters: parameter bytes, intermediate
// bytes, then one final byte.
std::size_t skip_csi_body(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] >= 0x30 && text[at] <= 0x3F)
    ++at;
  while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2F)
    ++at;
  if (at < text.size() && text[at] >= 0x40 && text[at] <= 0x7E)
    ++at;
  return at;
}

// The end of a control string (OSC, DCS, SOS, PM, APC): up to BEL, ESC \ or
// the C1 string terminator; a string never terminated runs to the end.
std::size_t skip_control_string(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (text[at] == '\a')
      return at + 1;
    if (text[at] == escape)
      return at + 1 < text.size() && text[at + 1] == '\\' ? at + 2 : at + 1;
    if (is_c1_at(text, at) && static_cast<unsigned char>(text[at + 1]) == 0x9C)
      return at + 2;
    ++at;
  }
  return at;
}

bool opens_control_string(char introducer) {
  return introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' ||
         introducer == '_';
}

// The end of the escape sequence that starts with the ESC at `at`.
std::size_t skip_escape(std::string_view text, std::size_t at) {
  ++at;
  if (at >= text.size())
    return at;
  if (text[at] == '[')
    return skip_csi_body(text, at + 1);
  if (opens_control_string(text[at]))
    return skip_control_string(text, at + 1);
  // nF sequences (intermediates, then a final byte) and the two-byte forms.
  while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2F)
    ++at;
  if (at < text.size() && text[at] >= 0x30 && text[at] <= 0x7E)
    ++at;
  return at;
}

// The end of the C1 control at `at` and whatever it introduces.
std::size_t skip_c1(std::string_view text, std::size_t at) {
  const auto code = static_cast<unsigned char>(text[at + 1]);
  at += 2;
  if (code == 0x9B)
    return skip_csi_body(text, at);
  if (code == 0x9D || code == 0x90 || code == 0x98 || code == 0x9E || code == 0x9F) {
    return skip_control_string(text, at);
  }
  return at;
}

}  // namespace

std::string plain_terminal_text(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  std::size_t line_start = 0;  // where the current line begins in `plain`
  bool overwrite_pending = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == escape) {
      at = skip_escape(text, at);
      continue;
    }
    if (is_c1_at(text, at)) {
      at = skip_c1(text, at);
      continue;
    }
    if (c == '\r') {
      // A redraw takes effect only when text follows it on the same line, so a
      // line that ends with its last state and a CR keeps that state.
      overwrite_pending = true;
      ++at;
      continue;
    }
    if (c == '\n') {
      plain += '\n';
      line_start = plain.size();
      overwrite_pending = false;
      ++at;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      ++at;
      continue;
    }
    if (overwrite_pending) {
      plain.resize(line_start);
      overwrite_pending = false;
    }
    plain += c;
    ++at;
  }
  return plain;
}

}  // namespace velmoria::platform
