// The facts of Windows builds.
#include "platform/system_facts.hpp"

namespace velmoria::platform {

std::string_view build_system() {
  return "windows";
}

std::string_view executable_signature() {
  return "MZ";
}

bool programs_end_in_exe() {
  return true;
}

bool file_pickers_run_in_powershell() {
  return true;
}

}  // namespace velmoria::platform
