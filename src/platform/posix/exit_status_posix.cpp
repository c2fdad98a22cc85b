// Signal names for the exit status text on POSIX.
#include <cstring>

#include "platform/exit_status.hpp"

namespace velmoria::platform {

std::optional<std::string> signal_abbreviation(int signal_number) {
  if (const char* name = sigabbrev_np(signal_number))
    return std::string(name);
  return std::nullopt;
}

}  // namespace velmoria::platform
