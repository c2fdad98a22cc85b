// The release manifest a feed sends: the linear-time reader agrees with the
// library's parser, an accepted manifest keeps the version and date rules, and
// the date check agrees with a plain reading of the RFC 3339 grammar.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_property.hpp"
#include "json_nesting_probe.hpp"
#include "platform/rules/json_nesting.hpp"
#include "update/ordered_json_reader.hpp"
#include "update/release_manifest.hpp"
#include "update/semantic_version.hpp"

namespace {

using nlohmann::ordered_json;
using namespace velmoria::update;

using velmoria::fuzz::fail;
using velmoria::fuzz::library_nesting;
using velmoria::platform::deepest_json_nesting;
using velmoria::platform::nested_too_deep_text;

// The whole text has to match the grammar first, then the numbers are checked for what digits
// alone cannot show: 2023-02-29 matches the expression but day.ok() refuses it, while 2024-02-29
// passes. A second of 60 is let through for leap seconds.
bool reference_date_time(const std::string& text) {
  static const std::regex grammar(
      R"(([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?)"
      R"(([Zz]|[+-]([0-9]{2}):([0-9]{2})))");
  std::smatch match;
  if (!std::regex_match(text, match, grammar))
    return false;
  const auto number = [&](int group) { return std::stoi(match[group].str()); };
  const std::chrono::year_month_day day{std::chrono::year(number(1)),
                                        std::chrono::month(static_cast<unsigned>(number(2))),
                                        std::chrono::day(static_cast<unsigned>(number(3)))};
  if (!day.ok() || number(4) > 23 || number(5) > 59 || number(6) > 60)
    return false;
  // Groups 9 and 10 take part only in a numeric offset. After a Z they are empty and std::stoi
  // would throw on them, so matched is asked first. +23:59 passes, +24:00 does not.
  return !match[9].matched || (number(9) <= 23 && number(10) <= 59);
}

void check_date(std::string_view text) {
  // The reference's regex recurses per character; dates are short.
  if (text.size() > 64)
    return;
  if (is_rfc3339_date_time(text) != reference_date_time(std::string(text)))
    fail("the date check and the RFC 3339 grammar disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_date(text);

  const auto read = read_ordered_json(text);
  // Empty when the library refuses the text, so too_deep is true only of text the library can
  // read.
  const auto nesting = library_nesting(text);
  const bool too_deep = nesting && *nesting > deepest_json_nesting;
  if (read && !nesting)
    fail("the reader took a text the library refuses");
  if (read && too_deep)
    fail("the reader took a document nested deeper than the limit");
  if (!read && nesting && !too_deep)
    fail("the reader refused a document the library reads");
  // error() has meaning only on a refusal, so the check that no deep document was read has to come
  // before this one.
  if (too_deep && read.error() != nested_too_deep_text())
    fail("a document nested too deep is refused for another reason");
  // The library's parser is quadratic in the number of keys (why the reader
  // exists), so its document is compared only on texts of fuzzing size.
  if (read && size <= 64 * 1024 && *read != ordered_json::parse(text))
    fail("the reader read another document than the library");

  const auto manifest = parse_release_manifest(text);
  if (!manifest)
    return 0;
  if (!read || manifest->raw != *read)
    fail("the manifest keeps another document than it read");
  if (manifest->version.starts_with('v'))
    fail("the version keeps its leading v");
  // Semantic versioning leaves build metadata out of precedence, so 1.0.0+a and 1.0.0+b rank as
  // equal; the build is therefore compared on its own.
  const auto version = parse_version(manifest->version);
  if (!version || compare_versions(*version, manifest->parsed_version) != 0 ||
      version->build != manifest->parsed_version.build)
    fail("the version does not parse to the one kept");
  if (manifest->pub_date) {
    if (!is_rfc3339_date_time(*manifest->pub_date))
      fail("the publication date is not an RFC 3339 time");
    // Puts a date found inside an accepted manifest through the reference too, which the check of
    // the whole input cannot do for it.
    check_date(*manifest->pub_date);
  }
  // The manifest is const, and operator[] on a const JSON object needs the key to exist, so
  // contains is asked first.
  if (manifest->raw.contains("platforms") && manifest->raw["platforms"].is_object()) {
    for (const auto& [key, entry] : manifest->raw["platforms"].items()) {
      // No choice is an accepted answer for a listed key. A choice must carry the url of that very
      // entry; an entry that is not an object finds no url and fails here.
      const auto chosen = choose_package(*manifest, key);
      if (chosen &&
          (entry.find("url") == entry.end() || chosen->url != entry["url"].get<std::string>()))
        fail("a platform's package is not its entry");
    }
  }
  // Asks for a fixed key, whether or not the manifest lists it. With platforms absent or null
  // there is no entry to compare a choice with; otherwise a choice implies that the entry and its
  // url exist.
  const auto chosen = choose_package(*manifest, "linux-x86_64");
  if (chosen && manifest->raw.contains("platforms") && !manifest->raw["platforms"].is_null() &&
      chosen->url != manifest->raw["platforms"]["linux-x86_64"]["url"].get<std::string>())
    fail("the chosen package is not the platform's entry");
  return 0;
}
