// UTF-8 checks and repairs, UTF-16 conversion, trimming and ASCII case.
#include "platform/rules/utf8.hpp"

namespace velmoria::platform {
namespace {

// Length of the well-formed sequence starting at bytes[i], or 0 when there is none.
std::size_t sequence_length(std::string_view bytes, std::size_t i) {
  // Plain char may be signed, and a byte such as 0xC2 would then compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  // Bounds for the second byte, narrowed below for the leads where the full range would let in
  // overlong forms, surrogates or values above U+10FFFF. After E0, for instance, the first allowed
  // byte is A0, which gives U+0800, the lowest value that needs three bytes.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    // Continuation bytes cannot lead, C0 and C1 could only start overlong forms, and F5 and up
    // would pass U+10FFFF.
    return 0;
  }
  // This has to come before the reads of the following bytes, which would otherwise run past the
  // end.
  if (i + length > bytes.size()) {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // The step is the length of the sequence found, so continuation bytes are not taken for leads.
  // Empty input is valid.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_length(bytes, i);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = sequence_length(bytes, i);
    if (length == 0) {
      // One U+FFFD stands for one byte, and the scan resumes at the very next byte: E2 82 41 gives
      // two replacements and then "A", so a good character after a broken one is not lost.
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(bytes.substr(i, length));
      i += length;
    }
  }
  return text;
}

namespace {

// The limits are what 7, 11 and 16 payload bits can hold. U+20AC takes three bytes, E2 82 AC.
// Surrogates are not checked here, so the caller must have replaced them.
void append_utf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      // Only this unit is replaced; the one after a lone high surrogate is examined on its own in
      // the next round.
      append_utf8(text, 0xFFFD);
    } else {
      append_utf8(text, unit);
    }
  }
  return text;
}

namespace {

bool is_white_space_code_point(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The bytes must be exactly one well-formed sequence, as sequence_length measures it, since
// nothing is checked here and an empty view would be read past its end.
char32_t decode(std::string_view bytes) {
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[k]));
  };
  switch (bytes.size()) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

// Byte length of the white-space character that ends `text`, or 0.
std::size_t trailing_white_space(std::string_view text) {
  // The start of the last character is searched for backwards. In 61 C2 A0 the single byte A0
  // starts nothing, then C2 A0 matches with length 2 and decodes to U+00A0. An ill-formed ending
  // matches no length and gives 0.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const std::size_t start = text.size() - length;
    if (sequence_length(text, start) == length) {
      return is_white_space_code_point(decode(text.substr(start))) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  for (;;) {
    if (text.empty())
      return text;
    const std::size_t length = sequence_length(text, 0);
    // The length is tested first because decode cannot take an empty view. Ill-formed bytes are
    // not white space, so trimming stops at them.
    if (length == 0 || !is_white_space_code_point(decode(text.substr(0, length))))
      break;
    text.remove_prefix(length);
  }
  // Ends when the last character is not white space. The result is still a view into the caller's
  // text, so it lives no longer than that text does.
  while (const std::size_t length = trailing_white_space(text))
    text.remove_suffix(length);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass unchanged.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Lowering keeps the length, so texts of different sizes cannot match and need no copies.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace velmoria::platform
