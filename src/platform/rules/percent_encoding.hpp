// Percent escapes ("%2B") as URIs write bytes, decoded the one way every caller needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::platform {

// The text with each "%" and two hex digits (either case) replaced by the byte
// they name; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace velmoria::platform
