// The texts for the Windows shell's failure codes, portable so both systems test them.
#include "platform/shell_open.hpp"

namespace velmoria::platform {

std::string shell_open_failure_text(std::intptr_t result) {
  // The shell's own codes (SE_ERR_*) and the system errors it passes through.
  switch (result) {
    case 0:
      return "the system is out of memory or resources";
    case 2:
      return "the specified file was not found";
    case 3:
      return "the specified path was not found";
    case 5:
      return "the operating system denied access to the specified file";
    case 8:
      return "there was not enough memory to complete the operation";
    case 11:
      return "the executable file is invalid";
    case 26:
      return "a sharing violation occurred";
    case 27:
      return "the file name association is incomplete or invalid";
    case 28:
      return "the DDE transaction timed out";
    case 29:
      return "the DDE transaction failed";
    case 30:
      return "the DDE transaction could not be completed because other DDE transactions were "
             "being processed";
    case 31:
      return "no application is associated with the installer";
    case 32:
      return "the specified DLL was not found";
    // A code without an entry above keeps its number in the text, so 1 gives "ShellExecuteW failed
    // with code 1". A success value above 32 would end up here too, so a caller has to rule out
    // success before asking for the text.
    default:
      return "ShellExecuteW failed with code " + std::to_string(result);
  }
}

}  // namespace velmoria::platform
