// The GTK web view host: version, reload, visibility, settings and web process ends.
#include "platform/gtk/web_view_host_gtk.hpp"

#include <string>

#include "platform/gtk/webview_tuning_gtk.hpp"

namespace velmoria::platform::gtk {

std::optional<std::string> GtkWebViewHost::browser_version() {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

std::expected<void, std::string> GtkWebViewHost::reload() {
  if (!state_->view)
    return std::unexpected(window_gone());
  webkit_web_view_reload(state_->view);
  return {};
}

void GtkWebViewHost::make_visible() {
  if (state_->view)
    gtk_widget_show(GTK_WIDGET(state_->view));
}

std::optional<WebViewSettingsInForce> GtkWebViewHost::settings_in_force() {
  if (!state_->view)
    return std::nullopt;
  return read_webview_settings(webkit_web_view_get_settings(state_->view));
}

void GtkWebViewHost::attach(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void GtkWebViewHost::on_web_process_terminated(WebKitWebView*,
                                               WebKitWebProcessTerminationReason reason,
                                               gpointer data) {
  auto* self = static_cast<GtkWebViewHost*>(data);
  if (!self->on_process_failed)
    return;
  ProcessFailure failure;
  // WebKitGTK runs the page in one web process and tells only why it ended;
  // the handlers decide what such an end means.
  failure.kind = static_cast<std::int32_t>(ProcessFailedKind::render_process_exited);
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      failure.description = "web process crashed";
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      failure.description = "web process exceeded its memory limit";
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      failure.description = "web process terminated by the application";
      break;
  }
  self->on_process_failed(failure);
}

}  // namespace velmoria::platform::gtk
