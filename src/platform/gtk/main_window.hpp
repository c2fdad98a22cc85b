// The main window that dialogs belong to: transient for it, centred on it, within the work area.
#pragma once

#include <gtk/gtk.h>

namespace velmoria::platform::gtk {

// The launcher's main window, for the windows that belong to it (the file
// choosers and the message boxes). The shell registers it when it makes it
// and forgets it when it is destroyed. Main thread only; null when there is
// none (before the window, after it, in the update self-copy).
void set_main_window(GtkWindow* window);
GtkWindow* main_window();

// Makes `dialog` the main window's: transient for it (so modal to it and
// stacked over it, also where the display server places windows), centred on
// it, and no larger than the work area of the monitor it is on (a message
// box's text scrolls when it is longer). Without a main window the dialog is
// centred on the screen, and still fits it. Call it once the dialog holds its
// contents.
void fit_to_main_window(GtkWindow* dialog);

}  // namespace velmoria::platform::gtk
