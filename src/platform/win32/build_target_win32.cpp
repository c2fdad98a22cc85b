// The system name of Windows builds.
#include "platform/build_target.hpp"

namespace velmoria::platform {

std::string_view build_system() {
  return "windows";
}

}  // namespace velmoria::platform
