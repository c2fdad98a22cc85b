// The facts of POSIX builds.
#include "platform/system_facts.hpp"

namespace velmoria::platform {

std::string_view build_system() {
  return "linux";
}

std::string_view executable_signature() {
  return "\x7F"
         "ELF";
}

bool programs_end_in_exe() {
  return false;
}

// No Windows Forms here: GTK's chooser stands in, with the same texts.
bool file_pickers_run_in_powershell() {
  return false;
}

}  // namespace velmoria::platform
