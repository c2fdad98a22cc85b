// Takes the page's calls from WebKit's script message handler and sends their answers.
#include "platform/gtk/page_calls_gtk.hpp"

#include <atomic>
#include <utility>

namespace velmoria::platform::gtk {
namespace {

// A pending reply and the script context of the call it answers, in which the
// answer's value must be built: answers may come later than the call. Used
// and released on the main thread only.
struct ReplyHolder {
  ReplyHolder(WebKitScriptMessageReply* pending, JSCContext* call_context)
      : reply(webkit_script_message_reply_ref(pending)),
        context(JSC_CONTEXT(g_object_ref(call_context))) {}
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  ~ReplyHolder() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

}  // namespace

PageCalls::PageCalls(std::shared_ptr<ShellState> state, std::string window_label,
                     PageCallHandler calls, WebViewHost& web_view)
    : state_(std::move(state)),
      window_label_(std::move(window_label)),
      calls_(std::move(calls)),
      web_view_(web_view) {}

void PageCalls::attach(WebKitUserContentManager* content, const gchar* const* allow_list,
                       const std::string& transport_script, const PageChannel& channel) {
  // The bridge reaches only the top document of the launcher's own page: the
  // scripts are injected there alone, and the message handler lives in a
  // script world of its own that only the relay runs in.
  WebKitUserScript* transport =
      webkit_user_script_new(transport_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, transport);
  webkit_user_script_unref(transport);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      channel.relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, channel.bridge_world.c_str(), allow_list,
      nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  const std::string signal = "script-message-with-reply-received::" + channel.message_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_call), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, channel.message_handler.c_str(), channel.bridge_world.c_str());
}

gboolean PageCalls::on_page_call(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageCalls*>(data);
  // Only the launcher's own page may call; the handler is out of reach of
  // other documents anyway, this is the second lock on the door.
  if (!self->state_->shows_own_page()) {
    const char* uri = self->state_->view ? webkit_web_view_get_uri(self->state_->view) : nullptr;
    webkit_script_message_reply_return_error_message(
        reply, "Refused: only the launcher's own page may call the launcher.");
    if (self->web_view_.on_refused)
      self->web_view_.on_refused({RefusedKind::page_call, uri ? uri : ""});
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(
        reply, "malformed call: expected the call as a JSON text");
    return TRUE;
  }
  char* call = jsc_value_to_string(value);
  const std::string message = call ? call : "";
  g_free(call);
  auto holder = std::make_shared<ReplyHolder>(reply, jsc_value_get_context(value));
  auto answered = std::make_shared<std::atomic<bool>>(false);
  PageReply answer = [holder, answered, state = self->state_](
                         std::expected<nlohmann::ordered_json, std::string> result) {
    if (answered->exchange(true))
      return;
    state->pump.reply_after_events([holder, result = std::move(result)] {
      if (result) {
        // The answer travels as its JSON text, which the transport parses:
        // WebKit's own value conversion does not keep the order of keys.
        const std::string text =
            result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* reply_value = jsc_value_new_string(holder->context, text.c_str());
        webkit_script_message_reply_return_value(holder->reply, reply_value);
        g_object_unref(reply_value);
      } else {
        webkit_script_message_reply_return_error_message(holder->reply, result.error().c_str());
      }
    });
  };
  self->calls_(self->window_label_, message, std::move(answer));
  return TRUE;
}

}  // namespace velmoria::platform::gtk
