// The "<message> (os error <code>)" form of the system's failures.
#include "platform/os_error.hpp"

namespace velmoria::platform {

std::string format_os_error(std::string_view message, long long code) {
  std::string text(message);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

}  // namespace velmoria::platform
