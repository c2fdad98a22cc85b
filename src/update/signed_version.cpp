// Reading the version and file fields from a signature's trusted comment.
#include "update/signed_version.hpp"

#include <optional>

#include "platform/rules/percent_encoding.hpp"
#include "update/semantic_version.hpp"

namespace velmoria::update {
namespace {

// Writes and checks the tab-separated fields of a signature's trusted comment.
// `release_trusted_comment` builds the text, and `find_field` reads a field back for the two
// checks, which compare the signed file name and version with what the release feed names.
// `file_name_in_address` takes a file name from a package URL. Each check fails with a message
// that gives both sides where it can.
constexpr std::string_view version_field = "version:";
constexpr std::string_view file_field = "file:";

// The value of the field `name` of a trusted comment: none when it is
// missing, and marked repeated when it is there more than once.
struct FieldValue {
  std::optional<std::string_view> value;
  bool repeated = false;
};
// Matches a name only at the start of a field, so "file:version:1" is no version field. The value
// is a view into the comment and lives only as long as that text does.
FieldValue find_field(std::string_view trusted_comment, std::string_view name) {
  FieldValue found;
  while (true) {
    const auto end = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(name)) {
      // Even a repeat with the same value counts; the callers refuse it rather than choose between
      // the two.
      if (found.value)
        found.repeated = true;
      found.value = field.substr(name.size());
    }
    if (end == std::string_view::npos)
      return found;
    trusted_comment.remove_prefix(end + 1);
  }
}

}  // namespace

std::expected<std::string, std::string> file_name_in_address(std::string_view url) {
  const auto no_file = [&] {
    return std::unexpected("The update package address names no file: " + std::string(url));
  };
  std::string_view rest = url;
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.find('/') == std::string_view::npos)
    return no_file();
  const std::string_view last = rest.substr(rest.rfind('/') + 1);
  // Decoding follows the split, so an escaped slash does not separate path parts.
  const auto name = platform::percent_decoded(last);
  if (!name) {
    return std::unexpected("The update package address has a broken percent escape: " +
                           std::string(url));
  }
  // An address ending in a slash gets here with an empty name.
  if (name->empty())
    return no_file();
  return *name;
}

std::expected<void, std::string> check_signed_file(std::string_view trusted_comment,
                                                   std::string_view file_name) {
  const std::string named =
      "the release feed names the package file \"" + std::string(file_name) + "\"";
  const FieldValue signed_file = find_field(trusted_comment, file_field);
  // Tested before the value, because a repeated field has a value as well.
  if (signed_file.repeated)
    return std::unexpected("The update package's signature names more than one file; " + named);
  if (!signed_file.value)
    return std::unexpected("The update package's signature names no file, but " + named);
  if (*signed_file.value != file_name) {
    return std::unexpected("The update package is signed as the file \"" +
                           std::string(*signed_file.value) + "\", but " + named);
  }
  return {};
}

// For version "v1.2.3" the last field is "version:1.2.3". The field names are the constants that
// `find_field` searches for, so writer and checks stay in step.
std::string release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                    std::string_view version) {
  return "timestamp:" + std::to_string(timestamp) + "\t" + std::string(file_field) +
         std::string(file_name) + "\t" + std::string(version_field) +
         std::string(strip_version_prefix(version));
}

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced) {
  // Both sides lose their prefix, so an announced "v1.2.3" matches a signed "1.2.3".
  const std::string wanted(strip_version_prefix(announced));
  const std::string announcement = "the release feed announces version " + wanted;

  const FieldValue field = find_field(trusted_comment, version_field);
  if (field.repeated) {
    return std::unexpected("The update package's signature names more than one version; " +
                           announcement);
  }
  const std::optional<std::string_view> signed_version = field.value;
  if (!signed_version)
    return std::unexpected("The update package's signature names no version, but " + announcement);
  const std::string_view found = strip_version_prefix(*signed_version);
  // Comes before the comparison so that a malformed signed version gets its own message instead of
  // a plain mismatch.
  if (!parse_version(found)) {
    return std::unexpected("The update package's signature names the version \"" +
                           std::string(*signed_version) + "\", which is not a semantic version; " +
                           announcement);
  }
  // Text, not precedence: 1.0.0+a and 1.0.0+b are different releases.
  if (found != wanted) {
    return std::unexpected("The update package is signed as version " + std::string(found) +
                           ", but " + announcement);
  }
  return {};
}

}  // namespace velmoria::update
