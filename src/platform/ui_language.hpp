// The launcher's user-interface language, chosen from the system once at start-up
// (gtk/ui_language_gtk.cpp, win32/ui_language_win32.cpp; the choice itself is
// platform/rules/ui_language.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// The system's user-interface language names in its order of preference: GLib's
// list from LANGUAGE, LC_ALL, LC_MESSAGES and LANG on Linux, the user's
// preferred UI languages on Windows.
std::vector<std::string> system_ui_language_names();

// One of platform::ui_languages or the pseudo-language, decided at the first
// call from system_ui_language_names() and the same for the rest of the process.
std::string_view ui_language();

}  // namespace velmoria::platform
