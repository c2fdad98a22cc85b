// The settings file and any JSON text the strict reader takes: whatever it
// accepts the library's own parser accepts with the same value, and a record
// that may be saved reads back the same from the file it renders to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/settings.hpp"
#include "commands/strict_json.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmoria::commands;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto strict = parse_strict_json(text);
  const auto ordered = parse_strict_ordered_json(text);
  if (strict.has_value() != ordered.has_value())
    fail("the plain and the ordered strict reader disagree");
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
