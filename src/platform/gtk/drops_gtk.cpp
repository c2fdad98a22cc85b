// Sorts what is dropped on the GTK window into this machine's files and what is ignored.
#include "platform/gtk/drops_gtk.hpp"

#include <utility>

#include "platform/rules/dropped_files.hpp"

namespace velmoria::platform::gtk {
namespace {

// The page may load nothing but its own documents, and files dropped on the
// window never navigate it: the shell takes them.
constexpr GtkTargetEntry drop_targets[] = {
    {const_cast<gchar*>("text/uri-list"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1},
    {const_cast<gchar*>("text/plain"), 0, 2},
};

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
  auto* web_view = static_cast<WebViewHost*>(data);
  DroppedItems dropped;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri; ++uri) {
      // Only files of this machine become paths; a file URI naming
      // another host is ignored like a web link.
      if (auto path = local_path_from_file_uri(*uri))
        dropped.paths.push_back(std::move(*path));
      else
        dropped.ignored.emplace_back(*uri);
    }
    g_strfreev(uris);
  } else if (guchar* text = gtk_selection_data_get_text(selection)) {
    dropped.ignored.emplace_back(reinterpret_cast<const char*>(text));
    g_free(text);
  }
  if (web_view->on_dropped && (!dropped.paths.empty() || !dropped.ignored.empty()))
    web_view->on_dropped(dropped);
}

}  // namespace

void take_drops(GtkWidget* window, WebKitWebView* view, WebViewHost& web_view) {
  // Drops go to the window instead of the web view, which would open them.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, drop_targets, G_N_ELEMENTS(drop_targets),
                    GDK_ACTION_COPY);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_drag_data_received), &web_view);
}

}  // namespace velmoria::platform::gtk
