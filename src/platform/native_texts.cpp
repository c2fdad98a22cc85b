// The native text table: English built in, one translated catalog installed at start-up.
#include "platform/native_texts.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/rules/ui_language.hpp"

namespace velmoria::platform {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// The keys of a catalog whose values are strings; the others are listed in
// `wrong` when given.
Table string_entries(const nlohmann::json& catalog, std::vector<std::string>* wrong) {
  // Both callers check is_object() first, so items() yields the catalog's own keys here and not
  // array indexes.
  Table table;
  for (const auto& [key, value] : catalog.items()) {
    if (value.is_string())
      table.emplace(key, value.get<std::string>());
    else if (wrong)
      wrong->push_back(key);
  }
  return table;
}

// Parsed once, on the first call; the language makes that initialisation of a local static
// thread-safe. The `false` argument has parse return a discarded value instead of throwing, which
// is_object() then turns down, so an unreadable catalog gives an empty table and native_text falls
// back to the keys.
const Table& english_table() {
  static const Table table = [] {
    const auto catalog = nlohmann::json::parse(english_native_catalog(), nullptr, false);
    return catalog.is_object() ? string_entries(catalog, nullptr) : Table();
  }();
  return table;
}

// Guards the pointer `installed` alone. A table is const once installed, so readers search it
// without the lock.
std::mutex table_mutex;
std::shared_ptr<const Table> installed;  // null: English

// Hands out a shared copy of the pointer, which keeps the reader's table alive even when
// install_native_texts replaces it during the lookup.
std::shared_ptr<const Table> current_table() {
  std::lock_guard lock(table_mutex);
  return installed;
}

// The pseudo-language's look-alike of an ASCII letter, or null.
const char* accented_letter(char c) {
  // The two lists are paired by position: 'c' is at index 10 of `plain` and gives accented[10],
  // "ç". The results are strings because each takes more than one byte in UTF-8.
  constexpr std::string_view plain = "aeiouAEIOUcn";
  constexpr std::array<const char*, plain.size()> accented = {"á", "é", "í", "ö", "ü", "Å",
                                                              "É", "Í", "Ö", "Ü", "ç", "ñ"};
  const std::size_t at = plain.find(c);
  return at == std::string_view::npos ? nullptr : accented[at];
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys)
    text += (text.empty() ? "" : ", ") + key;
  return text;
}

}  // namespace

// The new table is complete before the lock is taken. It stays null for English and for a missing
// or malformed catalog, and the null is installed too, so a language installed earlier is dropped.
std::optional<std::string> install_native_texts(std::string_view language,
                                                std::optional<std::string_view> catalog_json) {
  std::shared_ptr<const Table> table;
  std::optional<std::string> problem;
  if (language == pseudo_ui_language) {
    auto pseudo = std::make_shared<Table>();
    for (const auto& [key, text] : english_table())
      pseudo->emplace(key, pseudo_text(text));
    table = std::move(pseudo);
  } else if (language != source_ui_language) {
    const std::string name = "native catalog '" + std::string(language) + "'";
    if (!catalog_json) {
      problem = "The " + name + " is missing; its texts are shown in English.";
    } else {
      const auto catalog = nlohmann::json::parse(*catalog_json, nullptr, false);
      if (!catalog.is_object()) {
        problem = "The " + name + " is not a JSON object; its texts are shown in English.";
      } else {
        std::vector<std::string> wrong;
        auto entries = std::make_shared<Table>(string_entries(catalog, &wrong));
        // A key in `wrong` is present but is not a string; leaving it out of `missing` keeps it
        // from being reported twice.
        std::vector<std::string> missing;
        for (const auto& entry : english_table()) {
          if (!entries->contains(entry.first) &&
              std::ranges::find(wrong, entry.first) == wrong.end())
            missing.push_back(entry.first);
        }
        if (!wrong.empty() || !missing.empty()) {
          // With a and b missing and c not a string, the line ends "in English: missing a, b; not
          // a text: c."
          problem = "The " + name + " shows some texts in English:";
          if (!missing.empty())
            *problem += " missing " + joined(missing) + (wrong.empty() ? "." : ";");
          if (!wrong.empty())
            *problem += " not a text: " + joined(wrong) + ".";
        }
        // An incomplete catalog is installed all the same, since native_text falls back to English
        // key by key.
        table = std::move(entries);
      }
    }
  }
  std::lock_guard lock(table_mutex);
  installed = std::move(table);
  return problem;
}

std::string native_text(std::string_view key) {
  if (const auto table = current_table()) {
    if (const auto found = table->find(key); found != table->end())
      return found->second;
  }
  const Table& english = english_table();
  if (const auto found = english.find(key); found != english.end())
    return found->second;
  return std::string(key);
}

// Copies the text in one pass. For "Open {file}?" with file = "a.txt", open is 5, close is 10 and
// the name has 4 characters; the scan goes on at 11 and the result is "Open a.txt?". Inserted
// values are not scanned again, so braces inside them stay as they are.
std::string native_text(std::string_view key, TextValues values) {
  const std::string text = native_text(key);
  std::string filled;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    // Without an opening brace `close` is npos as well, so one test covers both cases: a text with
    // no placeholder left and a brace that is never closed. The rest is copied as written.
    const std::size_t close = open == std::string::npos ? open : text.find('}', open);
    if (close == std::string::npos) {
      filled.append(text, at);
      break;
    }
    filled.append(text, at, open - at);
    const std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
    const auto value = std::ranges::find_if(values, [&](const auto& v) { return v.first == name; });
    if (value != values.end())
      filled += value->second;
    else
      filled.append(text, open, close - open + 1);
    at = close + 1;
  }
  return filled;
}

std::string pseudo_text(std::string_view english) {
  std::string text;
  std::size_t letters = 0;
  bool in_placeholder = false;
  for (const char c : english) {
    if (c == '{')
      in_placeholder = true;
    else if (c == '}')
      in_placeholder = false;
    const char* accented = in_placeholder ? nullptr : accented_letter(c);
    if (accented)
      text += accented;
    else
      text += c;
    // Count characters, not the bytes of one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++letters;
  }
  // 40 % rounded up: 6 characters give (24 + 9) / 10 = 3, so "·~·" is appended. Characters inside
  // placeholders count too.
  const std::size_t extra = (letters * 4 + 9) / 10;
  for (std::size_t i = 0; i < extra; ++i)
    text += i % 2 ? "~" : "·";
  return text;
}

}  // namespace velmoria::platform
