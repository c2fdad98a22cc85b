// A thread with a stack of a chosen size on Windows (the configuration's 8 MiB).
#include <windows.h>

#include <process.h>

#include <cstdint>
#include <functional>

#include "platform/app_window.hpp"
#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

unsigned __stdcall run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
  // The C runtime's own thread start, so that it is set up for the body; the
  // size is the stack's reservation, not only its first commit.
  const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_body,
                                               &body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0)
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  const HANDLE handle = reinterpret_cast<HANDLE>(thread);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  return {};
}

}  // namespace velmoria::platform
