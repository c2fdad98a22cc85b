// The system's error texts on POSIX, from strerror_r.
#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace velmoria::platform {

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
