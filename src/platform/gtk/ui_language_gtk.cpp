// The system's UI language names on Linux: GLib's reading of the locale environment.
#include "platform/ui_language.hpp"

#include <glib.h>

namespace velmoria::platform {

std::vector<std::string> system_ui_language_names() {
  std::vector<std::string> names;
  // GLib's own list, read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG in its
  // order, each with its less specific variants, "C" last.
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    names.emplace_back(*name);
  return names;
}

}  // namespace velmoria::platform
