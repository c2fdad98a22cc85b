// The HTTPS client's portable rule: which addresses count as HTTPS.
#include "platform/https_client.hpp"

#include <algorithm>

namespace velmoria::platform {

bool is_https_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  // The length is checked first because std::equal reads eight characters of `url` unchecked.
  return url.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

}  // namespace velmoria::platform
