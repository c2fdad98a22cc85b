// Closing and duplicating file descriptors.
#include <fcntl.h>
#include <unistd.h>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace velmoria::platform {

// Closes and copies file descriptors: a negative handle gives false without a system call, and a
// copy is close-on-exec, so programs started later do not inherit it.
bool close_native_handle(NativeHandle handle) noexcept {
  return handle >= 0 && ::close(handle) == 0;
}

std::expected<OwnedHandle, std::string> duplicate_native_handle(NativeHandle handle) {
  const int copy = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return std::unexpected(last_os_error_text());
  return OwnedHandle(copy);
}

}  // namespace velmoria::platform
