/*
 * Closes a file descriptor; a negative handle holds nothing and is skipped.
 */
#include <unistd.h>

#include "platform/native_handle.hpp"

namespace velmoria::platform {

void close_native_handle(NativeHandle handle) noexcept {
  if (handle >= 0)
    ::close(handle);
}

}  // namespace velmoria::platform
