// Windows has no signals: the exit status text names none.
#include "platform/exit_status.hpp"

namespace velmoria::platform {

// Windows ends every child with an exit code; there are no signals to name.
std::optional<std::string> signal_abbreviation(int /*signal_number*/) {
  return std::nullopt;
}

}  // namespace velmoria::platform
