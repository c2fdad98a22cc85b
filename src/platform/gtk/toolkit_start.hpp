// Starting GTK with numbers kept in the C library's own form.
#pragma once

namespace velmoria::platform::gtk {

// gtk_init_check, after which LC_NUMERIC is "C" again whether or not a display
// could be opened. GTK sets every locale category from the environment; with
// a German LC_NUMERIC the C library would write and read "1,5" for 1.5
// (printf's %f, strtod), in the style sheets we hand to GTK and wherever a
// library formats a number for a file or a protocol. The texts' categories
// (LC_MESSAGES, LC_CTYPE) stay the user's.
bool start_toolkit();

}  // namespace velmoria::platform::gtk
