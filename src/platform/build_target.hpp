// The system and processor this program was built for; the system's name is
// each system's own (posix/build_target_posix.cpp, win32/build_target_win32.cpp).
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

}  // namespace velmoria::platform
