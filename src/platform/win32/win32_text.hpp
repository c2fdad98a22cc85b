// UTF-8 and UTF-16 text for the Windows interfaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::platform::win32 {

// UTF-8 to the system's UTF-16; ill-formed sequences become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The same, std::nullopt when the text holds an unpaired surrogate.
std::optional<std::string> exact_utf8_from_wide(std::wstring_view text);

}  // namespace velmoria::platform::win32
