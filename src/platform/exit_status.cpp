// The text of how a child ended, as errors and log records show it.
#include "platform/exit_status.hpp"

#include <cstdio>

namespace velmoria::platform {

std::string exit_status_text(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::signaled) {
    std::string text = "signal: " + std::to_string(status.signal);
    // Without a known name the text stays at the bare number, as in "signal: 9".
    if (const auto name = signal_abbreviation(status.signal))
      text += " (SIG" + *name + ')';
    return text;
  }
  // 0x7fffffff still prints as decimal 2147483647; 0x80000000 is the first in hex.
  if (status.code & 0x80000000u) {
    // At most "0x", eight digits and the terminator: 11 bytes.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(status.code));
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(status.code);
}

}  // namespace velmoria::platform
