// The state the GTK shell's parts share with every handle and pending reply.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/page_event_delivery.hpp"
#include "platform/page_event_queue.hpp"
#include "platform/page_origin.hpp"

namespace velmoria::platform::gtk {

// The last primary-button press on the page: the display server's move-drag
// must start from the press that is still held. `move_pending` is set when the
// page asked for a drag; the move starts once the pointer has really moved, so
// that a click stays a click (the display server's move takes the release).
struct PrimaryPress {
  guint button = 0;
  gint x_root = 0;
  gint y_root = 0;
  guint32 time = 0;
  bool move_pending = false;
};

// Shared by the window and every handle given out, so a handle used after the
// window is gone fails instead of touching freed widgets.
struct ShellState {
  GtkWindow* window = nullptr;  // null once destroyed; only read on the main thread
  WebKitWebView* view = nullptr;
  std::optional<PrimaryPress> last_press;
  std::string scheme;  // the launcher's own page: <scheme>://<host>/
  std::string host;
  PageEventQueue events;
  // Replies waiting for the events emitted before them (main thread only).
  HeldReplies held_replies;

  bool shows_own_page() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && is_page_origin_url(uri, scheme, host);
  }
};

inline std::string window_gone() {
  return "the window no longer exists";
}

}  // namespace velmoria::platform::gtk
