#include "platform/exit_status.hpp"

namespace velmoria::platform {

// Windows has no signals: every end of a child is an exit code.
std::optional<std::string> signal_abbreviation(int) {
  return std::nullopt;
}

}  // namespace velmoria::platform
