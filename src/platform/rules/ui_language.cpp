// The UI language choice: the language part of each system name, first supported wins.
#include "platform/rules/ui_language.hpp"

#include <algorithm>

#include "platform/rules/utf8.hpp"

namespace velmoria::platform {

std::string_view ui_language_of(std::string_view name) {
  // The codeset (".UTF-8") and the modifier ("@euro") say nothing of the language.
  name = name.substr(0, name.find_first_of(".@"));
  const std::string lower = ascii_lower(name);
  if (lower == "qps-ploc" || lower == "qps_ploc")
    return pseudo_ui_language;
  const std::string language = lower.substr(0, lower.find_first_of("-_"));
  const auto found = std::ranges::find(ui_languages, language);
  return found == ui_languages.end() ? std::string_view() : *found;
}

std::string_view choose_ui_language(std::span<const std::string> names) {
  for (const std::string& name : names) {
    if (const std::string_view language = ui_language_of(name); !language.empty())
      return language;
  }
  return source_ui_language;
}

}  // namespace velmoria::platform
