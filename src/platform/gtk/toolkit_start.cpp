// GTK's start with LC_NUMERIC set back to "C".
#include "platform/gtk/toolkit_start.hpp"

#include <gtk/gtk.h>

#include <clocale>

namespace velmoria::platform::gtk {

bool start_toolkit() {
  const bool started = gtk_init_check(nullptr, nullptr);
  std::setlocale(LC_NUMERIC, "C");
  return started;
}

}  // namespace velmoria::platform::gtk
