// What this build's system is and does differently, for portable code to
// follow without a system conditional of its own; each system answers in its
// own file (posix/system_facts_posix.cpp, win32/system_facts_win32.cpp).
#pragma once

#include <string_view>

namespace velmoria::platform {

// "linux" or "windows", as release manifests name the systems.
std::string_view build_system();

// The processor architecture as release manifests name it.
constexpr std::string_view build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

// The first bytes of this system's executables ("MZ" on Windows, ELF's magic
// number on Linux).
std::string_view executable_signature();

// Whether this system names its programs with ".exe".
bool programs_end_in_exe();

// Whether the file pickers are PowerShell scripts showing the system's own
// dialogs (Windows) rather than the toolkit's choosers called in process.
bool file_pickers_run_in_powershell();

}  // namespace velmoria::platform
