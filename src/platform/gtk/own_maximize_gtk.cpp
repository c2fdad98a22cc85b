// Maximizing without a window manager: the launcher fills the work area itself.
#include "platform/gtk/own_maximize_gtk.hpp"

#include <gdk/gdkx.h>

namespace velmoria::platform::gtk {
namespace {

// Stands in for the window manager's maximize by moving and resizing the window to its monitor's
// work area. `maximize_by_itself` hands the present place to `own`, which answers with the place
// to take, and `restore_by_itself` asks `own` for the way back. Position and size are read with
// the counterparts of the calls that `place` sets them with.
ScreenRect current_place(GtkWindow* window) {
  ScreenRect place;
  gtk_window_get_position(window, &place.x, &place.y);
  gtk_window_get_size(window, &place.width, &place.height);
  return place;
}

ScreenRect work_area_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // An unrealized window has no surface yet, so the primary monitor and then the first one stand
  // in.
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (!monitor)
    monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  // Stays all zero without a monitor, which `maximize_by_itself` takes as nothing to fill.
  GdkRectangle area{};
  if (monitor)
    gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

void place(GtkWindow* window, const ScreenRect& rect) {
  gtk_window_move(window, rect.x, rect.y);
  gtk_window_resize(window, rect.width, rect.height);
}

}  // namespace

bool manager_maximizes(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!GDK_IS_X11_SCREEN(screen))
    return true;
  return gdk_x11_screen_supports_net_wm_hint(
             screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) == TRUE;
}

void maximize_by_itself(GtkWindow* window, OwnMaximize& own) {
  const ScreenRect area = work_area_of(window);
  if (area.width <= 0 || area.height <= 0)
    return;  // no monitor to fill
  // The current place is read before `place` moves anything; read later, it would be the maximized
  // one.
  place(window, own.maximize(current_place(window), area));
}

bool restore_by_itself(GtkWindow* window, OwnMaximize& own) {
  const auto back = own.restore();
  if (!back)
    return false;
  place(window, *back);
  return true;
}

}  // namespace velmoria::platform::gtk
