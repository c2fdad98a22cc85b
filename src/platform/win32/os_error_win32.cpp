// The system's error texts on Windows, from FormatMessageW.
#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence LocalFree below; inserts are ignored because no
  // arguments are supplied for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr)
    message = win32::utf8_from_wide(std::wstring_view(buffer, length));
  if (buffer != nullptr)
    LocalFree(buffer);
  // The system's messages end in a line break; some carry a blank before it.
  std::string trimmed(trim_white_space(message));
  if (trimmed.empty())
    trimmed = "Unknown error";
  return format_os_error(trimmed, code);
}

std::string last_os_error_text() {
  // Read before any other call can replace the thread's last error.
  return os_error_text(static_cast<int>(GetLastError()));
}

}  // namespace velmoria::platform
