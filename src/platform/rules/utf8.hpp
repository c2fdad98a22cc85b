// Text as UTF-8: checks, repairs, white space and ASCII letter case.
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// UTF-16 code units as UTF-8 text, each lone surrogate replaced by U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

// ASCII letters made lower case; every other byte kept.
std::string ascii_lower(std::string_view text);

// Equal ignoring ASCII letter case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velmoria::platform
