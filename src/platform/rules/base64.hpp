// Base64 text of bytes (RFC 4648's standard alphabet, padded).
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform {

std::string base64_text(std::string_view bytes);

}  // namespace velmoria::platform
