// Whether a window manager maximizes, and the launcher's own maximize where none does.
#pragma once

#include <gtk/gtk.h>

#include "platform/rules/resize_geometry.hpp"

namespace velmoria::platform::gtk {

// Whether a window manager answers a maximize of `window`: on X11 one that
// says it can (a bare X server has none, and the request would go nowhere);
// a Wayland compositor always.
bool manager_maximizes(GtkWindow* window);

// Fills the work area of the monitor the window is on, and keeps in `own`
// where it was.
void maximize_by_itself(GtkWindow* window, OwnMaximize& own);

// Puts a window maximized by `maximize_by_itself` back where it was; false,
// doing nothing, when it was not.
bool restore_by_itself(GtkWindow* window, OwnMaximize& own);

}  // namespace velmoria::platform::gtk
