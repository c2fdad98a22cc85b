// The launcher's main window as the GTK dialogs find it, and fitting a dialog to it.
#include "platform/gtk/main_window.hpp"

#include <algorithm>

#include "platform/rules/resize_geometry.hpp"

namespace velmoria::platform::gtk {
namespace {

GtkWindow* registered = nullptr;

// Room left round a dialog for a window manager's frame (title bar, borders)
// and its own placement: openbox centres a dialog on its parent's frame and
// then moves it down by its title bar, keeping no more than that on screen.
constexpr std::int32_t frame_margin = 60;

GdkMonitor* monitor_for(GtkWindow* parent, GdkDisplay* display) {
  GdkWindow* surface = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  if (surface)
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface))
      return monitor;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
    return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// Room in a message box besides its text: its padding and its buttons.
constexpr gint message_box_chrome = 150;

// A message box grows with its text, and the toolkit lets a window's minimum
// size win over its largest: a long text scrolls inside it instead.
void scroll_long_text(GtkMessageDialog* dialog, gint max_height) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroller);
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // The text keeps the width it wraps at in a box of its own; at its minimum
  // width a wrapping label would hold a word a line.
  gtk_scrolled_window_set_propagate_natural_width(scrolled, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  gtk_scrolled_window_set_max_content_height(scrolled, std::max(100, max_height));
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child; child = child->next) {
    GtkWidget* widget = GTK_WIDGET(child->data);
    g_object_ref(widget);
    gtk_container_remove(GTK_CONTAINER(area), widget);
    gtk_box_pack_start(GTK_BOX(texts), widget, FALSE, FALSE, 0);
    g_object_unref(widget);
  }
  g_list_free(children);
  gtk_container_add(GTK_CONTAINER(scroller), texts);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_widget_show(texts);
  gtk_widget_show(scroller);
}

}  // namespace

void set_main_window(GtkWindow* window) {
  registered = window;
}

GtkWindow* main_window() {
  return registered;
}

void fit_to_main_window(GtkWindow* dialog) {
  GtkWindow* parent =
      registered && gtk_widget_get_visible(GTK_WIDGET(registered)) ? registered : nullptr;
  if (parent) {
    gtk_window_set_transient_for(dialog, parent);
    gtk_window_set_modal(dialog, TRUE);
    gtk_window_set_destroy_with_parent(dialog, TRUE);
    gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(dialog, GTK_WIN_POS_CENTER);
  }
  GdkMonitor* monitor = monitor_for(parent, gtk_widget_get_display(GTK_WIDGET(dialog)));
  if (!monitor)
    return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const ScreenRect limit =
      dialog_size_limit({area.x, area.y, area.width, area.height}, frame_margin);
  // The toolkit keeps every size the dialog asks for within the hints itself,
  // also where no window manager reads them.
  GdkGeometry hints{};
  hints.max_width = limit.width;
  hints.max_height = limit.height;
  gtk_window_set_geometry_hints(dialog, nullptr, &hints, GDK_HINT_MAX_SIZE);
  if (GTK_IS_MESSAGE_DIALOG(dialog))
    scroll_long_text(GTK_MESSAGE_DIALOG(dialog), limit.height - message_box_chrome);
  gint width = 0;
  gint height = 0;
  gtk_window_get_default_size(dialog, &width, &height);
  if (width > limit.width || height > limit.height)
    gtk_window_set_default_size(dialog, std::min<gint>(width, limit.width),
                                std::min<gint>(height, limit.height));
}

}  // namespace velmoria::platform::gtk
