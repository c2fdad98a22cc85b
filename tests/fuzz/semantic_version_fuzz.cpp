// Versions from the manifest and the signed trusted comment. The input is up
// to three version texts, one per line: each parses exactly when the grammar
// of semantic versioning 2.0.0 says it is one (with numbers in 64 bits), reads
// back the same from its rendering, and the order is a total order that
// ignores build metadata.
#include <charconv>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_property.hpp"
#include "update/semantic_version.hpp"
#include "update/signed_version.hpp"

namespace {

using namespace velmoria::update;

using velmoria::fuzz::fail;

// Both conditions are needed: from_chars reports 18446744073709551616 as out of range, but stops
// without an error at the first character that is no digit.
bool fits_64_bits(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

// The grammar as semver.org writes it, numbers checked for size apart.
bool reference_accepts(const std::string& text) {
  // Groups 1 to 3 are the numbers, 4 is the pre-release without its hyphen and 5 the build. The
  // three alternatives of an identifier refuse 1.0.0-01 for its leading zero but take 1.0.0-0a,
  // which is not a number.
  static const std::regex grammar(R"((0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*))"
                                  R"((?:-((?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*))"
                                  R"((?:\.(?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
                                  R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?)");
  std::smatch match;
  if (!std::regex_match(text, match, grammar))
    return false;
  for (int group = 1; group <= 3; ++group) {
    if (!fits_64_bits(match[group].str()))
      return false;
  }
  if (match[4].matched) {
    // A view into the caller's text, so no identifier is copied while the pre-release is taken
    // apart.
    std::string_view rest(match[4].first, match[4].second);
    for (;;) {
      const auto dot = rest.find('.');
      // For rc.1 the first pass takes rc and leaves 1; the second finds no dot, and substr with
      // npos takes all that is left.
      const std::string_view part = rest.substr(0, dot);
      // Only an identifier made of digits alone is a number with a size limit. Letters before
      // twenty digits make it text, and build metadata is not checked for size at all.
      if (part.find_first_not_of("0123456789") == std::string_view::npos && !fits_64_bits(part))
        return false;
      if (dot == std::string_view::npos)
        break;
      rest.remove_prefix(dot + 1);
    }
  }
  return true;
}

// The first pre-release identifier follows a hyphen and the later ones a dot, so rc and 1 with
// build 5 end the text as -rc.1+5.
std::string render(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  for (std::size_t i = 0; i < version.pre_release.size(); ++i)
    text += (i == 0 ? "-" : ".") + version.pre_release[i];
  if (!version.build.empty())
    text += "+" + version.build;
  return text;
}

// Unlike compare_versions this includes the build, so metadata lost between rendering and parsing
// is noticed.
bool same_fields(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
         a.pre_release == b.pre_release && a.build == b.build;
}

// Comparing 0 with an ordering swaps its sides: less becomes greater, greater becomes less, and
// equal stays equal.
std::strong_ordering reversed(std::strong_ordering order) {
  return 0 <=> order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<Version> versions;
  // Text after the third line is ignored, which bounds the triple loop below to 27 rounds. An
  // empty line before the end is still parsed as a version text.
  for (int line = 0; line < 3 && !input.empty(); ++line) {
    const auto end = input.find('\n');
    const std::string_view text = input.substr(0, end);
    // Without a newline, end + 1 would wrap to 0 and the same line would be read again.
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

    const auto parsed = parse_version(text);
    // The reference's regex recurses per character; versions are short.
    if (text.size() <= 200 && parsed.has_value() != reference_accepts(std::string(text)))
      fail("the parser and the semantic-versioning grammar disagree");
    if (!parsed)
      continue;
    const std::string rendered = render(*parsed);
    // Exact equality can be asked for because the grammar leaves one spelling per version: no
    // leading zeros, no optional parts of the core.
    if (rendered != text)
      fail("a version renders as another text than it was written as");
    const auto again = parse_version(rendered);
    if (!again || !same_fields(*again, *parsed))
      fail("a rendered version parses as another one");
    if (compare_versions(*parsed, *parsed) != 0)
      fail("a version is not equal to itself");
    // The signed trusted comment names a version by the same rules.
    const std::string comment = release_trusted_comment(1, "package.zip", rendered);
    if (!check_signed_version(comment, rendered) || !check_signed_version(comment, "v" + rendered))
      fail("a signed version does not match itself");
    versions.push_back(*parsed);
  }

  // Each version also meets itself, and each pair comes up in both orders.
  for (const Version& a : versions) {
    for (const Version& b : versions) {
      const auto order = compare_versions(a, b);
      if (order != reversed(compare_versions(b, a)))
        fail("the order is not antisymmetric");
      // The build is left out on purpose: 1.0.0+a and 1.0.0+b must compare as equal.
      const bool equal_fields = a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
                                a.pre_release == b.pre_release;
      if ((order == 0) != equal_fields)
        fail("equal versions are not the ones that differ at most in build metadata");
      // Versions that differ only in build compare as 0 and are not tried here, so this check says
      // nothing about them.
      if (order != 0 && check_signed_version(release_trusted_comment(1, "p", render(a)), render(b)))
        fail("a signed version matches another version");
      for (const Version& c : versions) {
        const auto second = compare_versions(b, c);
        // Ties need no check of their own: the equality check above ties order 0 to equal fields,
        // and equality of fields is transitive.
        if (order == second && order != 0 && compare_versions(a, c) != order)
          fail("the order is not transitive");
      }
    }
  }
  return 0;
}
