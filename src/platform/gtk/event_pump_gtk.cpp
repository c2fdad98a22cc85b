// The GTK shell's event pump: each batch is the argument of one page function call.
#include "platform/gtk/event_pump_gtk.hpp"

#include <utility>

#include "platform/gtk/main_thread.hpp"

namespace velmoria::platform::gtk {
namespace {

void on_event_batch_done(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<ShellState>> state(
      static_cast<std::shared_ptr<ShellState>*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, &error))
    g_object_unref(value);
  // A batch that failed (a reload, a crashed web process) is dropped like a
  // single failed event was.
  if (error)
    g_error_free(error);
  (*state)->events.batch_done();
  send_event_batches(*state);
}

class PageEvents : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (state_->events.push(page_event_entry(event, payload)))
      post_to_main([state = state_] { send_event_batches(state); });
  }

 private:
  std::shared_ptr<ShellState> state_;
};

}  // namespace

// The batch's text goes to the page as the argument of a function instead of
// inside a script, so the page's engine has no script to parse for it, only
// the JSON.
void send_event_batches(const std::shared_ptr<ShellState>& state) {
  deliver_page_events(
      state->events, state->held_replies, [&state] { return state->shows_own_page(); },
      [&state](const std::string& batch) {
        static constexpr char body[] =
            "window.__velmoria && window.__velmoria._dispatchBatch(batch);";
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        // Entries are made UTF-8 already; a string value must be.
        gchar* text = g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)
                          ? g_strndup(batch.data(), batch.size())
                          : g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size()));
        g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_take_string(text));
        webkit_web_view_call_async_javascript_function(
            state->view, body, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
            on_event_batch_done, new std::shared_ptr<ShellState>(state));
        return true;
      });
}

std::shared_ptr<EventSink> make_page_events(std::shared_ptr<ShellState> state) {
  return std::make_shared<PageEvents>(std::move(state));
}

}  // namespace velmoria::platform::gtk
