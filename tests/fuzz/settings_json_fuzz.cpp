// The settings file and any JSON text the strict reader takes: whatever it
// accepts the library's own parser accepts with the same value, it refuses
// what is nested deeper than the limit and nothing else as such, and a record
// that may be saved reads back the same from the file it renders to. The same
// bytes also make a record field by field, with any bytes in its texts and any
// bit pattern in its floats, which no JSON text can give.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "commands/settings.hpp"
#include "commands/strict_json.hpp"
#include "fuzz_property.hpp"
#include "json_nesting_probe.hpp"
#include "platform/rules/json_nesting.hpp"
#include "platform/rules/utf8.hpp"

namespace {

using namespace velmoria::commands;

using velmoria::fuzz::fail;
using velmoria::fuzz::library_nesting;
using velmoria::platform::deepest_json_nesting;
using velmoria::platform::nested_too_deep_text;

Settings record_from_bytes(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider bytes(data, size);
  Settings settings;
  visit_settings_fields(settings, [&](std::string_view, auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::string>)
      field = bytes.ConsumeRandomLengthString(64);
    else if constexpr (std::is_same_v<Field, bool>)
      field = bytes.ConsumeBool();
    else if constexpr (std::is_same_v<Field, double>)
      field = std::bit_cast<double>(bytes.ConsumeIntegral<std::uint64_t>());
    else
      field = bytes.ConsumeIntegral<Field>();
  });
  return settings;
}

void check_record(const Settings& settings) {
  using velmoria::platform::is_valid_utf8;
  using velmoria::platform::lossy_utf8;
  bool texts_valid = true;
  bool texts_without_nul = true;
  bool floats_finite = true;
  // How many U+FFFD stand for one ill-formed sequence differs between
  // replacement policies; what may not differ is the text around them.
  const auto without_replacements = [](std::string text) {
    for (auto at = text.find("\xEF\xBF\xBD"); at != std::string::npos;
         at = text.find("\xEF\xBF\xBD"))
      text.erase(at, 3);
    return text;
  };
  Settings lossy = settings;
  visit_settings_fields(lossy, [&](std::string_view, auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::string>) {
      texts_valid = texts_valid && is_valid_utf8(field);
      texts_without_nul = texts_without_nul && field.find('\0') == std::string::npos;
      field = without_replacements(lossy_utf8(field));
    } else if constexpr (std::is_same_v<Field, double>) {
      floats_finite = floats_finite && std::isfinite(field);
    }
  });
  const bool savable = check_settings_savable(settings).has_value();
  if (savable != (texts_valid && texts_without_nul && floats_finite))
    fail("the savable check is not valid texts without a NUL and finite floats");
  if (!floats_finite)
    return;
  // A text that is not UTF-8 is written with U+FFFD in its place.
  auto reread = settings_from_text(render_settings_file(settings));
  if (!reread)
    fail("the rendered settings file of a record does not read");
  if (savable && *reread != settings)
    fail("the rendered settings file of a savable record reads as another record");
  visit_settings_fields(*reread, [&](std::string_view, auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::string>)
      field = without_replacements(field);
  });
  if (*reread != lossy)
    fail("the rendered settings file of a record reads with other text than U+FFFD replaced");
  if (savable && settings_from_json(settings_to_json(settings)) != settings)
    fail("the page's form of a record reads as another record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_record(record_from_bytes(data, size));

  const auto strict = parse_strict_json(text);
  const auto ordered = parse_strict_ordered_json(text);
  if (strict.has_value() != ordered.has_value())
    fail("the plain and the ordered strict reader disagree");
  // Nesting is checked against the library without building its document:
  // a deep one could not be copied or compared.
  const auto nesting = library_nesting(text);
  const bool too_deep = nesting && *nesting > deepest_json_nesting;
  if (too_deep && strict)
    fail("the strict reader took a value nested deeper than the limit");
  if (!strict && strict.error() == nested_too_deep_text() && nesting && !too_deep)
    fail("the strict reader refused a value within the limit as nested too deep");
  if (strict) {
    const auto library = nlohmann::json::parse(text, nullptr, false);
    if (library.is_discarded())
      fail("the strict reader took a text the library refuses");
    if (library != *strict)
      fail("the strict reader read another value than the library");
    if (nlohmann::json::parse(ordered->dump()) != *strict)
      fail("the ordered reader read another value");
    const auto again = parse_strict_json(strict->dump());
    if (!again || *again != *strict)
      fail("a value does not read back from its own JSON text");
  }

  const auto settings = settings_from_text(text);
  if (settings.has_value() != (strict && settings_from_json(*strict).has_value()))
    fail("reading the text and reading its value disagree");
  if (!settings)
    return 0;
  if (ordered && settings_from_json(*ordered) != settings)
    fail("the ordered value reads as another record");
  if (!check_settings_savable(*settings))
    return 0;
  const std::string file = render_settings_file(*settings);
  const auto reread = settings_from_text(file);
  if (!reread)
    fail("the rendered settings file does not read");
  if (*reread != *settings)
    fail("the rendered settings file reads as another record");
  if (settings_from_json(settings_to_json(*settings)) != settings)
    fail("the page's form reads as another record");
  return 0;
}
