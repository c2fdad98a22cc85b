// Which of the launcher's user-interface languages a system's language names choose.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace velmoria::platform {

// The languages the launcher's texts exist in, English (the source) first.
inline constexpr std::array<std::string_view, 8> ui_languages = {"en", "es", "fr", "de",
                                                                 "it", "ko", "ja", "pt"};
// The pseudo-language for layout checks (Windows' name for its long pseudo-locale).
inline constexpr std::string_view pseudo_ui_language = "qps-ploc";
inline constexpr std::string_view source_ui_language = "en";

// The UI language of a single name, or "" when it names none of ours. Names
// are POSIX locale names (`de_DE.UTF-8`, `de_AT@euro`) or BCP-47 tags
// (`de-CH`, `zh-Hant-TW`); only the language part counts, letter case
// ignored. `C` and `POSIX` (with any codeset) name no language.
std::string_view ui_language_of(std::string_view name);

// The first of `names` (the system's preference order) that is one of ours;
// English when none is.
std::string_view choose_ui_language(std::span<const std::string> names);

}  // namespace velmoria::platform
