#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace velmoria::platform {

std::string format_os_error(std::string_view message, long long code) {
  std::string text(message);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return format_os_error(message, code);
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace velmoria::platform
