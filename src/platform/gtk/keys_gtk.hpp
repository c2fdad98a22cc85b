// The keys the page did not take, as the launcher's key events, in the GTK shell.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

class KeyForwarding {
 public:
  // Each key goes to `web_view.on_key` once, as a Windows virtual key.
  explicit KeyForwarding(WebViewHost& web_view) : web_view_(web_view) {}
  KeyForwarding(const KeyForwarding&) = delete;
  KeyForwarding& operator=(const KeyForwarding&) = delete;

  void attach(WebKitWebView* view);

 private:
  struct SeenKey {
    GdkEventType type;
    guint32 time;
    guint16 hardware_keycode;
    guint keyval;
    bool operator==(const SeenKey&) const = default;
  };

  bool is_redelivery(const GdkEventKey* event);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data);

  WebViewHost& web_view_;
  std::optional<SeenKey> last_key_;
};

}  // namespace velmoria::platform::gtk
