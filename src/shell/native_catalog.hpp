// The native texts' catalog of the UI language, and the page told that language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::shell {

// Installs the native texts of `language` from the embedded catalog at
// /locales/native/<language>.json (platform::install_native_texts). Returns
// what was wrong with that catalog, for the diagnostic log; std::nullopt when
// nothing was.
std::optional<std::string> install_native_catalog(std::string_view language);

// The page's document with its root element's lang="en" made lang="<language>",
// so the page reads its language at start; everything else byte for byte. A
// document whose root element carries no lang="en" is returned as it is.
std::string with_page_language(std::string_view html, std::string_view language);

}  // namespace velmoria::shell
