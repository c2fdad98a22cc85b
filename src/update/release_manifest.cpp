// Reading the release manifest's fields and their types.
#include "update/release_manifest.hpp"

#include "update/ordered_json_reader.hpp"

namespace velmoria::update {
namespace {

using nlohmann::ordered_json;

// Turns a release feed's JSON body into a checked manifest, then picks a package from it.
// `parse_release_manifest` checks the types of the top-level fields and stores the whole document
// in `raw`; `choose_package` later reads `raw` and relies on those checks. Both treat a null
// top-level field as absent, through `present`.
bool present(const ordered_json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && !found->is_null();
}

std::expected<std::optional<std::string>, std::string> optional_string(const ordered_json& object,
                                                                       std::string_view key) {
  if (!present(object, key))
    return std::nullopt;
  const auto& value = object.at(std::string(key));
  if (!value.is_string())
    return std::unexpected("the `" + std::string(key) + "` field must be a string");
  return value.get<std::string>();
}

// Two decimal digits at `at`, within [low, high].
bool two_digits(std::string_view text, std::size_t at, int low, int high) {
  // The length test comes first, so neither index can pass the end of the text.
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
      text[at + 1] > '9') {
    return false;
  }
  const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value >= low && value <= high;
}

// Checks nothing itself: the caller must already have found `digits` decimal digits at `at`.
int number_at(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// `month` must be 1 to 12, as it indexes the table. 2000 and 2024 are leap years, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // 2024-05-01T12:30:00Z
  if (text.size() < 20)
    return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
  }
  // These ranges must hold before the day check below, which uses the month as a table index.
  // Second 60 is let through for leap seconds.
  if (text[4] != '-' || !two_digits(text, 5, 1, 12) || text[7] != '-' ||
      !two_digits(text, 8, 1, 31) || (text[10] != 'T' && text[10] != 't') ||
      !two_digits(text, 11, 0, 23) || text[13] != ':' || !two_digits(text, 14, 0, 59) ||
      text[16] != ':' || !two_digits(text, 17, 0, 60)) {
    return false;
  }
  // Day 31 passed above for any month; here 2023-02-29 fails, since 29 is more than 28, while
  // 2024-02-29 passes.
  if (number_at(text, 8, 2) > days_in_month(number_at(text, 0, 4), number_at(text, 5, 2)))
    return false;
  // The date and time fill 19 characters, so what is left is the fraction and the zone.
  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    // Counting starts at 1 for the dot itself. ".123Z" ends at 4 and leaves "Z"; ".Z" stays at 1
    // and is refused, as a fraction needs a digit.
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
      ++digits;
    if (digits == 1)
      return false;
    rest.remove_prefix(digits);
  }
  if (rest == "Z" || rest == "z")
    return true;
  return rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && two_digits(rest, 1, 0, 23) &&
         rest[3] == ':' && two_digits(rest, 4, 0, 59);
}

std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view body) {
  auto read = read_ordered_json(body);
  if (!read)
    return std::unexpected("the response is " + read.error());
  ordered_json raw = std::move(*read);
  if (!raw.is_object())
    return std::unexpected(std::string("the response is not a JSON object"));

  ReleaseManifest manifest;
  // `present` has to come before `raw["version"]`: on a mutable object, operator[] would insert a
  // null for a missing key and change the stored document.
  if (!present(raw, "version"))
    return std::unexpected(std::string("the `version` field is missing"));
  if (!raw["version"].is_string())
    return std::unexpected(std::string("the `version` field must be a string"));
  // Kept as received for the error message, while the manifest gets the text without its prefix.
  const std::string written = raw["version"].get<std::string>();
  manifest.version = strip_version_prefix(written);
  const auto parsed = parse_version(manifest.version);
  if (!parsed) {
    return std::unexpected("the `version` field \"" + written + "\" is not a semantic version");
  }
  manifest.parsed_version = *parsed;

  auto notes = optional_string(raw, "notes");
  if (!notes)
    return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);
  auto pub_date = optional_string(raw, "pub_date");
  if (!pub_date)
    return std::unexpected(pub_date.error());
  // The outer value is the successful read, the inner one the optional field, so an absent date
  // skips the check.
  if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
    return std::unexpected("the `pub_date` field \"" + **pub_date + "\" is not an RFC 3339 time");
  }
  manifest.pub_date = std::move(*pub_date);

  if (present(raw, "platforms") && !raw["platforms"].is_object())
    return std::unexpected(std::string("the `platforms` field must be an object"));
  // The values are dropped here. The check makes a wrong type fail at parsing, so `choose_package`
  // can read both as strings without a type exception.
  for (const char* key : {"url", "signature"}) {
    if (auto value = optional_string(raw, key); !value)
      return std::unexpected(value.error());
  }
  // Moved last, because every step above still reads `raw`.
  manifest.raw = std::move(raw);
  return manifest;
}

std::expected<PackageSource, std::string> choose_package(const ReleaseManifest& manifest,
                                                         std::string_view platform_key) {
  const ordered_json& raw = manifest.raw;
  if (present(raw, "platforms")) {
    const ordered_json& platforms = raw.at("platforms");
    // Once "platforms" is present, a missing key is an error, with no fall back to the top-level
    // fields.
    const auto entry = platforms.find(platform_key);
    if (entry == platforms.end()) {
      return std::unexpected("the platform `" + std::string(platform_key) +
                             "` was not found in the response `platforms` object");
    }
    // The order matters: the entry must be an object before its keys are looked up, and a key must
    // exist before operator[] reads it from a const object. A null value fails the string test.
    if (!entry->is_object() || !entry->contains("url") || !(*entry)["url"].is_string() ||
        !entry->contains("signature") || !(*entry)["signature"].is_string()) {
      return std::unexpected("the platform `" + std::string(platform_key) +
                             "` entry must hold the strings `url` and `signature`");
    }
    return PackageSource{(*entry)["url"].get<std::string>(),
                         (*entry)["signature"].get<std::string>()};
  }
  if (!present(raw, "url"))
    return std::unexpected(std::string("the `url` field was not set on the updater response"));
  if (!present(raw, "signature")) {
    return std::unexpected(
        std::string("the `signature` field was not set on the updater response"));
  }
  return PackageSource{raw.at("url").get<std::string>(), raw.at("signature").get<std::string>()};
}

}  // namespace velmoria::update
