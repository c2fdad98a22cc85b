// The state the GTK shell's parts share with every handle and pending reply.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/page_origin_gtk.hpp"
#include "platform/page_event_delivery.hpp"
#include "platform/rules/page_origin.hpp"
#include "platform/rules/resize_geometry.hpp"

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
// window is gone fails instead of touching freed widgets. Made by make_shared:
// the tasks it posts keep it alive.
struct ShellState : PageBatchTarget, std::enable_shared_from_this<ShellState> {
  GtkWindow* window = nullptr;  // null once destroyed; only read on the main thread
  WebKitWebView* view = nullptr;
  std::optional<PrimaryPress> last_press;
  // Set while the launcher keeps the window maximized itself (no window
  // manager to do it); main thread only.
  OwnMaximize own_maximize;
  // The page's events, and the answers held behind them.
  PageEventPump pump{*this};

  bool shows_own_page() const override {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && is_page_origin_url(uri, page_scheme, page_host);
  }
  // The GTK half of the pump (event_pump_gtk.cpp).
  bool post_to_main(std::function<void()> task) override;
  bool on_main_thread() const override;
  bool start_batch(const std::string& batch) override;
};

inline std::string window_gone() {
  return "the window no longer exists";
}

}  // namespace velmoria::platform::gtk
