/*
 * Closes a native handle, skipping null and INVALID_HANDLE_VALUE, which hold nothing to close.
 */
#include <windows.h>

#include "platform/native_handle.hpp"

namespace velmoria::platform {

void close_native_handle(NativeHandle handle) noexcept {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    CloseHandle(handle);
}

}  // namespace velmoria::platform
