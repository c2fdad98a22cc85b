// Drops on the GTK window: the shell takes them, the web view never opens them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

// Makes `window` the drop target instead of `view`; each drop goes to
// `web_view.on_dropped`, which outlives the window.
void take_drops(GtkWidget* window, WebKitWebView* view, WebViewHost& web_view);

}  // namespace velmoria::platform::gtk
