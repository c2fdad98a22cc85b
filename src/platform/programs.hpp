// The programs the launcher runs by name on each system.
#pragma once

#include <string_view>

namespace velmoria::platform {

// The PowerShell program that runs the installation's scripts, found on PATH.
// Windows ships Windows PowerShell; on Linux the nearest real thing is
// PowerShell 7, whose program is "pwsh".
#ifdef _WIN32
inline constexpr std::string_view powershell_program = "powershell.exe";
#else
inline constexpr std::string_view powershell_program = "pwsh";
#endif

}  // namespace velmoria::platform
