// Closing and duplicating Windows handles.
#include <windows.h>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace velmoria::platform {

// Null and INVALID_HANDLE_VALUE yield false without a system call, so the thread's last error then
// says nothing about them.
bool close_native_handle(NativeHandle handle) noexcept {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && CloseHandle(handle) != 0;
}

std::expected<OwnedHandle, std::string> duplicate_native_handle(NativeHandle handle) {
  HANDLE copy = nullptr;
  // The copy is not inheritable, whatever the original was.
  if (handle == nullptr || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy,
                                            0, FALSE, DUPLICATE_SAME_ACCESS)) {
    // A null handle skipped DuplicateHandle, so the last error would be a stale one.
    return std::unexpected(handle == nullptr ? os_error_text(ERROR_INVALID_HANDLE)
                                             : last_os_error_text());
  }
  return OwnedHandle(copy);
}

}  // namespace velmoria::platform
