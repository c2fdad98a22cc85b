#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmoria::update {

// The manifest is not signed, only the package is: without a version under
// the signature, any release ever signed could be announced as a newer one.
// The release's version therefore travels in the signature's trusted comment,
// which the global signature covers, beside minisign's usual fields:
//
//   timestamp:<unix time>\tfile:<package file name>\tversion:<version>
//
// Fields are separated by tabs; a field is its name, a colon and its value.

// The trusted comment the release tool signs a package with.
std::string release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                    std::string_view version);

// Whether a verified trusted comment names exactly `announced` (the
// manifest's version), both after the leading "v" rule of the check. A
// comment without a version field, with more than one, or with one that is
// not a semantic version is refused too; the error names both sides.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced);

}  // namespace velmoria::update
