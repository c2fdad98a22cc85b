// Handles of open files, pipes, processes and jobs, and the one type that owns them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace velmoria::platform {

// What the operating system names an open file, pipe, process or job by: a file
// descriptor on POSIX, a HANDLE on Windows. Only the platform layer looks
// inside; no OS header is needed to hold one. Every invalid handle
// (INVALID_HANDLE_VALUE included) is held as `no_native_handle`.
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle no_native_handle = nullptr;
// INVALID_HANDLE_VALUE, as CreateFileW fails with, names nothing either.
inline NativeHandle none_if_invalid(NativeHandle handle) noexcept {
  return handle == reinterpret_cast<NativeHandle>(static_cast<std::intptr_t>(-1)) ? no_native_handle
                                                                                  : handle;
}
#else
using NativeHandle = int;
inline constexpr NativeHandle no_native_handle = -1;
inline NativeHandle none_if_invalid(NativeHandle handle) noexcept {
  return handle;
}
#endif

// A process id: a pid on POSIX, a DWORD on Windows.
using ProcessId = std::uint32_t;

// close(2) or CloseHandle. False when the system reports a failure (errno or
// the last error says why); most callers cannot do anything about one.
bool close_native_handle(NativeHandle handle) noexcept;

// Owns one native handle and closes it. Move-only. A handle that names nothing
// is held as `no_native_handle`, so a failed open can be owned and tested with
// `valid()`.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(NativeHandle handle) : handle_(none_if_invalid(handle)) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  NativeHandle get() const { return handle_; }
  bool valid() const { return handle_ != no_native_handle; }
  // Gives the handle up without closing it.
  NativeHandle release() { return std::exchange(handle_, no_native_handle); }
  void reset(NativeHandle handle = no_native_handle) noexcept {
    if (valid())
      close_native_handle(handle_);
    handle_ = none_if_invalid(handle);
  }
  // Closes now; false when the system's close failed (a delayed write error
  // shows there). Having nothing to close is no failure.
  bool close() noexcept {
    const NativeHandle handle = release();
    return handle == no_native_handle || close_native_handle(handle);
  }

 private:
  NativeHandle handle_ = no_native_handle;
};

// A second handle to the same open file or pipe, sharing its position; like
// every handle of ours it is not inherited by children unless handed to one.
// The error text is the system's.
std::expected<OwnedHandle, std::string> duplicate_native_handle(NativeHandle handle);

}  // namespace velmoria::platform
