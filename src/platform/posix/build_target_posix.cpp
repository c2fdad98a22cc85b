// The system name of POSIX builds.
#include "platform/build_target.hpp"

namespace velmoria::platform {

std::string_view build_system() {
  return "linux";
}

}  // namespace velmoria::platform
