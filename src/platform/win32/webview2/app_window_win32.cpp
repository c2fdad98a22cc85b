// The platform's AppWindow on Windows: the WebView2 shell with the real loader.
#include <process.h>

#include "platform/app_window.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/webview2/webview2_app_window.hpp"

namespace velmoria::platform {

std::expected<std::unique_ptr<AppWindow>, std::string> AppWindow::create(AppWindowConfig config,
                                                                         AssetResolver assets,
                                                                         PageCallHandler calls) {
  return win32::webview2::create_webview2_app_window(std::move(config), std::move(assets),
                                                     std::move(calls),
                                                     win32::webview2::system_webview2_runtime());
}

namespace {

unsigned __stdcall run_body(void* data) {
  auto* body = static_cast<std::function<void()>*>(data);
  (*body)();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
  // The stack is reserved at that size, not merely committed.
  const auto thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_body,
                                              &body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread)
    return std::unexpected(last_os_error_text());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace velmoria::platform
