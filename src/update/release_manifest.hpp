// The release feed's manifest and the package it names for this platform.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "update/semantic_version.hpp"

namespace velmoria::update {

// The release feed's manifest (latest.json of the newest release).
struct ReleaseManifest {
  std::string version;  // without its leading "v"
  Version parsed_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  nlohmann::ordered_json raw;           // the whole manifest as received
};

// Where the package of a release is and how it was signed.
struct PackageSource {
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
};

// Reads a manifest body. The error says what is wrong with it; optional keys
// may be absent or null, but a present key must have its type.
std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view body);

// The download for `platform_key` ("linux-x86_64"): the entry under
// "platforms" when that key is there, else the top-level "url" and "signature".
std::expected<PackageSource, std::string> choose_package(const ReleaseManifest& manifest,
                                                         std::string_view platform_key);

// "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or an offset "+HH:MM",
// on a day that the month has in that year.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace velmoria::update
