// The system's UI language names on Windows: the user's preferred UI languages.
#include "platform/ui_language.hpp"

#include <windows.h>

#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {
namespace {

// The single user default UI language, for when the list cannot be read.
std::vector<std::string> default_ui_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) == 0)
    return {};
  return {win32::utf8_from_wide(name)};
}

}  // namespace

std::vector<std::string> system_ui_language_names() {
  ULONG count = 0;
  ULONG length = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
    return default_ui_language();
  // A double-null-terminated list of names ("de-DE\0en-US\0\0").
  std::wstring buffer(length, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &length))
    return default_ui_language();
  std::vector<std::string> names;
  for (std::size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
    const std::size_t end = buffer.find(L'\0', start);
    names.push_back(win32::utf8_from_wide(std::wstring_view(buffer).substr(start, end - start)));
    start = end + 1;
  }
  return names.empty() ? default_ui_language() : names;
}

}  // namespace velmoria::platform
