// The GTK half of the event pump: each batch is the argument of one page function call.
#include <memory>
#include <utility>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/shell_state_gtk.hpp"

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
  (*state)->pump.batch_done();
}

}  // namespace

bool ShellState::post_to_main(std::function<void()> task) {
  gtk::post_to_main([self = shared_from_this(), task = std::move(task)] { task(); });
  return true;
}

bool ShellState::on_main_thread() const {
  return gtk::on_main_thread();
}

// The batch's text goes to the page as the argument of a function instead of
// inside a script, so the page's engine has no script to parse for it, only
// the JSON.
bool ShellState::start_batch(const std::string& batch) {
  static constexpr char body[] = "window.__velmoria && window.__velmoria._dispatchBatch(batch);";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // Entries are made UTF-8 already; a string value must be.
  gchar* text = g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)
                    ? g_strndup(batch.data(), batch.size())
                    : g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size()));
  g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_take_string(text));
  // The arguments stay the caller's (the call copies what it sends): a
  // floating reference handed over unsunk kept every batch's text in the
  // launcher's process, some 80 MiB for a million lines.
  GVariant* call_arguments = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      view, body, -1, call_arguments, nullptr, nullptr, nullptr, on_event_batch_done,
      new std::shared_ptr<ShellState>(shared_from_this()));
  g_variant_unref(call_arguments);
  return true;
}

}  // namespace velmoria::platform::gtk
