// Parsing and comparing semantic versions.
#include "update/semantic_version.hpp"

#include <algorithm>
#include <ranges>
#include <tuple>

namespace velmoria::update {
namespace {

// Parses version text into numbers and identifiers, and orders two parsed versions.
// `parse_version` cuts the text from its end: build metadata, then pre-release, then the three
// numbers. The comparison leans on what parsing has refused, above all leading zeros in numeric
// pre-release identifiers.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, is_digit);
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // "0" is a number, but "01" and the empty text are not.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0'))
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. After 1844674407370955161 a digit 5
    // still fits and gives the 64-bit maximum; a digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Every piece between dots, empty ones included ("" is one empty piece).
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    // Without a dot, `dot` is npos and the piece is the whole remainder. The pieces are views into
    // the caller's text.
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos)
      return parts;
    text.remove_prefix(dot + 1);
  }
}

// With `numeric_rule`, an all-digit identifier must also pass `parse_number`: "01" is refused in a
// pre-release, yet allowed in build metadata.
bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rule) {
  return std::ranges::all_of(identifiers, [&](std::string_view identifier) {
    if (identifier.empty() || !std::ranges::all_of(identifier, is_identifier_char))
      return false;
    // Numeric pre-release identifiers must not have leading zeros.
    return !numeric_rule || !all_digits(identifier) || parse_number(identifier).has_value();
  });
}

// Numbers are compared as text: "9" is below "10" by length, and equal lengths sort by digits. A
// numeric identifier ranks below one with letters.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size())  // no leading zeros, so the longer number is larger
      return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string_view strip_version_prefix(std::string_view text) {
  while (text.starts_with('v'))
    text.remove_prefix(1);
  return text;
}

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  // The build part goes first because it may hold dashes: in "1.0.0+a-b" the dash must not start a
  // pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(split_dots(build), false))
      return std::nullopt;
    version.build = build;
    text = text.substr(0, plus);
  }
  // Splits at the first dash, as identifiers may contain more: "1.0.0-a-b" has the single
  // identifier "a-b".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    const auto identifiers = split_dots(text.substr(dash + 1));
    if (!valid_identifiers(identifiers, true))
      return std::nullopt;
    version.pre_release.assign(identifiers.begin(), identifiers.end());
    text = text.substr(0, dash);
  }
  const auto numbers = split_dots(text);
  if (numbers.size() != 3)
    return std::nullopt;
  const auto major = parse_number(numbers[0]);
  const auto minor = parse_number(numbers[1]);
  const auto patch = parse_number(numbers[2]);
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (const auto numbers =
          std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      numbers != 0) {
    return numbers;
  }
  // False orders below true, so the version with a pre-release is the lesser; two plain releases
  // are equal.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0)
      return order;
  }
  // When all shared identifiers match, the longer list wins: 1.0.0-alpha is below 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace velmoria::update
