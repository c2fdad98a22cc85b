// Base64 encoding, shared by the signature tools and the PowerShell pickers' texts.
#include "platform/rules/base64.hpp"

#include <algorithm>
#include <cstdint>

namespace velmoria::platform {

std::string base64_text(std::string_view bytes) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j)
      group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j)
      text += j <= count ? digits[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return text;
}

}  // namespace velmoria::platform
