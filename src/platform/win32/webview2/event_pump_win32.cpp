// The WebView2 half of the event pump: each batch is one script the web view runs.
#include <memory>
#include <utility>

#include "platform/win32/webview2/main_thread_win32.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

bool ShellState::post_to_main(std::function<void()> task) {
  auto self = shared_from_this();
  return webview2::post_to_main(self, [self, task = std::move(task)] { task(); });
}

bool ShellState::start_batch(const std::string& batch) {
  auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      [state = shared_from_this()](HRESULT, LPCWSTR) -> HRESULT {
        // A batch that failed (a reload, a crashed renderer) is dropped.
        state->pump.batch_done();
        return S_OK;
      });
  return SUCCEEDED(view->ExecuteScript(wide(page_batch_script(batch)).c_str(), done.get()));
}

}  // namespace velmoria::platform::win32::webview2
