// The GTK web view as the failure handlers see it, and the ends of its web process.
#pragma once

#include <memory>

#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

class GtkWebViewHost : public WebViewHost {
 public:
  explicit GtkWebViewHost(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::optional<std::string> browser_version() override;
  std::expected<void, std::string> reload() override;
  void make_visible() override;
  bool reports_browser_process_exits() const override { return false; }
  std::optional<WebViewSettingsInForce> settings_in_force() override;

  // Reports the ends of the view's web process to `on_process_failed`.
  void attach(WebKitWebView* view);

 private:
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);

  std::shared_ptr<ShellState> state_;
};

}  // namespace velmoria::platform::gtk
