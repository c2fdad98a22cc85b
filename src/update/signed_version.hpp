// The release version carried in the package signature's trusted comment.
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
// The file field is checked too: without it, another platform's package of
// the same release could be announced as this platform's.

// The trusted comment the release tool signs a package with.
std::string release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                    std::string_view version);

// The file name the manifest gives the package: the last part of its
// address's path (query and fragment left out), percent escapes decoded.
// An address whose path ends without a name, or with a broken escape, names
// no file and is refused.
std::expected<std::string, std::string> file_name_in_address(std::string_view url);

// Whether a verified trusted comment names exactly `file_name` in its file
// field, byte for byte: a package signed as another platform's (or another
// release's) file is not this one. A comment without a file field, or with
// more than one, is refused; the error names both sides.
std::expected<void, std::string> check_signed_file(std::string_view trusted_comment,
                                                   std::string_view file_name);

// Whether a verified trusted comment names exactly `announced` (the
// manifest's version), both after the leading "v" rule of the check. A
// comment without a version field, with more than one, or with one that is
// not a semantic version is refused too; the error names both sides.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced);

}  // namespace velmoria::update
