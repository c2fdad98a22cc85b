// The system's error texts (posix/os_error_posix.cpp, win32/os_error_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform {

// The system's own rendering of a failed file or process operation:
// "<message> (os error <code>)", the code in decimal.
std::string format_os_error(std::string_view message, long long code);

// The operating system's message for an error code, rendered as above: an
// errno value on POSIX, a system error code (GetLastError) on Windows. Each
// platform layer brings its own (posix/os_error_posix.cpp, ...).
std::string os_error_text(int code);

// os_error_text for the calling thread's last error (errno on POSIX,
// GetLastError on Windows).
std::string last_os_error_text();

}  // namespace velmoria::platform
