// The WebView2 shell's event pump: each batch is one script the web view runs.
#include "platform/win32/webview2/event_pump_win32.hpp"

#include <utility>

#include "platform/win32/webview2/main_thread_win32.hpp"

namespace velmoria::platform::win32::webview2 {
namespace {

class PageEvents : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (state_->events.push(page_event_entry(event, payload)))
      post_to_main(state_, [state = state_] { send_event_batches(state); });
  }

 private:
  std::shared_ptr<ShellState> state_;
};

}  // namespace

void send_event_batches(const std::shared_ptr<ShellState>& state) {
  deliver_page_events(
      state->events, state->held_replies, [&state] { return state->shows_own_page(); },
      [&state](const std::string& batch) {
        auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
            [state](HRESULT, LPCWSTR) -> HRESULT {
              // A batch that failed (a reload, a crashed renderer) is dropped.
              state->events.batch_done();
              send_event_batches(state);
              return S_OK;
            });
        return SUCCEEDED(
            state->view->ExecuteScript(wide(page_batch_script(batch)).c_str(), done.get()));
      });
}

std::shared_ptr<EventSink> make_page_events(std::shared_ptr<ShellState> state) {
  return std::make_shared<PageEvents>(std::move(state));
}

}  // namespace velmoria::platform::win32::webview2
