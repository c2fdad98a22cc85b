// Hands each key the user pressed or released on the page to the launcher once.
#include "platform/gtk/keys_gtk.hpp"

#include "platform/rules/virtual_keys.hpp"

namespace velmoria::platform::gtk {

void KeyForwarding::attach(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), this);
}

// WebKit hands a key the page did not consume back to GTK, which raises the
// view's key signal a second time with the same event: only its first
// delivery is the user's key.
bool KeyForwarding::is_redelivery(const GdkEventKey* event) {
  const SeenKey key{event->type, event->time, event->hardware_keycode, event->keyval};
  if (last_key_ && *last_key_ == key)
    return true;
  last_key_ = key;
  return false;
}

gboolean KeyForwarding::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<KeyForwarding*>(data);
  if (!self->web_view_.on_key || self->is_redelivery(event))
    return FALSE;
  const KeyEventKind kind =
      event->type == GDK_KEY_PRESS ? KeyEventKind::key_down : KeyEventKind::key_up;
  const KeyEvent key{kind, windows_virtual_key(event->keyval)};
  return self->web_view_.on_key(key) ? TRUE : FALSE;
}

}  // namespace velmoria::platform::gtk
