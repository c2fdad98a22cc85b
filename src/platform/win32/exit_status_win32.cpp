#include <cstdio>

#include "platform/exit_status.hpp"

namespace velmoria::platform {

std::string exit_status_text(const ExitStatus& status) {
  // Windows has no signals: every end of a child is an exit code.
  if (status.kind == ExitStatus::Kind::signaled)
    return "signal: " + std::to_string(status.signal);
  if (status.code & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(status.code));
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(status.code);
}

}  // namespace velmoria::platform
