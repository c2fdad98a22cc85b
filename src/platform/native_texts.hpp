// The launcher's own texts in its native boxes and dialogs, in the UI language
// (portable: native_texts.cpp; English is compiled in from ui/locales/native/en.json).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmoria::platform {

// The English catalog's JSON text as the build carried it in (a generated source).
std::string_view english_native_catalog();

// Makes `catalog_json`, the catalog of `language`, the texts from now on;
// std::nullopt when that language has no catalog. Any key the catalog lacks,
// or holds as something else than a string, keeps its English text, as does
// every key when the catalog is missing or is not a JSON object. English needs
// no catalog, and the pseudo-language is made from English. Returns what was
// wrong with the catalog in one line for the diagnostic log, or std::nullopt.
// Called at start-up before the texts are read from other threads; tests call
// it again to switch languages.
std::optional<std::string> install_native_texts(std::string_view language,
                                                std::optional<std::string_view> catalog_json);

// A key's text: the installed language's, else English, else the key itself.
std::string native_text(std::string_view key);

// The same with each "{name}" placeholder replaced by its value; a placeholder
// without a value stays as written.
using TextValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string native_text(std::string_view key, TextValues values);

// English lengthened by 40 % with accented letters, placeholders and GTK's
// mnemonic marks kept: the pseudo-language's form of a text.
std::string pseudo_text(std::string_view english);

}  // namespace velmoria::platform
