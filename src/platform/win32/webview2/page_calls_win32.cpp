// Takes the page's calls from the web view's message channel and posts their answers.
#include "platform/win32/webview2/page_calls_win32.hpp"

#include <atomic>
#include <utility>
#include <variant>

#include "platform/win32/webview2/drops_win32.hpp"
#include "platform/win32/webview2/page_messages.hpp"

namespace velmoria::platform::win32::webview2 {

// Links the page to the launcher's call handler in both directions. The scripts built here run the
// transport only in the top document of the page's origin. A message that comes back is checked
// for its sender, parsed, and then either sorted as a drop or given to `calls_` with a reply
// function, which posts the answer through the event pump.
std::string page_bridge_scripts(const std::string& transport_script) {
  return "if (window === window.top && window.location.origin === " +
         nlohmann::json(page_origin()).dump() + ") {\n" + transport_script + "\n}\n" +
         relay_script(page_origin());
}

PageCalls::PageCalls(std::shared_ptr<ShellState> state, std::string window_label,
                     PageCallHandler calls, WebViewHost& web_view)
    : state_(std::move(state)),
      window_label_(std::move(window_label)),
      calls_(std::move(calls)),
      web_view_(web_view) {}

void PageCalls::attach(ICoreWebView2* view) {
  EventRegistrationToken token{};
  view->add_WebMessageReceived(
      on_event<ICoreWebView2WebMessageReceivedEventHandler>([this](auto* args) {
        on_page_call(args);
      }).get(),
      &token);
}

void PageCalls::on_page_call(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  const std::string sender =
      SUCCEEDED(args->get_Source(&source)) ? narrow(take_co_text(source)) : "";
  // Only the launcher's own page may call: the sender, and the page shown.
  if (!is_page_origin_url(sender, page_scheme, page_host) || !state_->shows_own_page()) {
    if (web_view_.on_refused)
      web_view_.on_refused({RefusedKind::page_call, sender});
    return;
  }
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)))
    return;
  const auto message = parse_page_message(narrow(take_co_text(text)));
  if (!message)
    return;
  if (const auto* drop = std::get_if<DropMessage>(&*message)) {
    take_drop(*drop, args, web_view_);
    return;
  }
  const auto& call = std::get<PageCallMessage>(*message);
  calls_(window_label_, call.call, make_reply(call.id));
}

// The reply captures the shared state and not `this`, so it may be called after this object is
// gone. It also fixes the document count at the time of the call.
PageReply PageCalls::make_reply(std::string id) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [answered, id = std::move(id), state = state_,
          document = state_->document](std::expected<nlohmann::ordered_json, std::string> result) {
    // `exchange` returns the earlier value: the first answer sees false and goes on, a second sees
    // true and is dropped. The flag is shared, so copies of the reply count as one.
    if (answered->exchange(true))
      return;
    state->pump.reply_after_events([state, document, text = reply_message(id, result)] {
      // Checked when the queued reply runs, not when it is made, because the page may have
      // navigated or the view gone in between.
      if (state->document != document || !state->view || !state->shows_own_page())
        return;
      state->view->PostWebMessageAsString(wide(text).c_str());
    });
  };
}

}  // namespace velmoria::platform::win32::webview2
