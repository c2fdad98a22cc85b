// The UI language decided once per process from the system's names.
#include "platform/ui_language.hpp"

#include "platform/rules/ui_language.hpp"

namespace velmoria::platform {

std::string_view ui_language() {
  static const std::string_view chosen = choose_ui_language(system_ui_language_names());
  return chosen;
}

}  // namespace velmoria::platform
