// Semantic versions: parsing, the "v" prefix and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::update {

// A semantic version 2.0.0: MAJOR.MINOR.PATCH, an optional pre-release after
// "-" and optional build metadata after "+".
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // kept, but never part of the order
};

// The version text without any leading letters "v" ("v1.2.3" and "1.2.3" are
// the same version).
std::string_view strip_version_prefix(std::string_view text);

// Strict parse of the text after strip_version_prefix: no blanks, no leading
// zeros in numeric parts, no empty identifiers, numbers within 64 bits.
std::optional<Version> parse_version(std::string_view text);

// Precedence as the semantic-versioning rules define it: numbers first, a
// pre-release below its release, identifiers compared piece by piece; build
// metadata is ignored, so 1.0.0+a and 1.0.0+b are equal.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace velmoria::update
