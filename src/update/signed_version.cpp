/*
 * Writes the tab-separated trusted comment of a release and checks the version named in one
 * against the feed's. The check walks the fields, requires exactly one version field, and compares
 * it with the announced version after stripping the leading "v" from both.
 */
#include "update/signed_version.hpp"

#include <optional>

#include "update/semantic_version.hpp"

namespace velmoria::update {
namespace {

constexpr std::string_view version_field = "version:";

}  // namespace

std::string release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                    std::string_view version) {
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file_name) + "\t" +
         std::string(version_field) + std::string(strip_version_prefix(version));
}

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced) {
  const std::string wanted(strip_version_prefix(announced));
  const std::string announcement = "the release feed announces version " + wanted;

  std::optional<std::string_view> signed_version;
  while (true) {
    const auto end = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, end);
    if (field.starts_with(version_field)) {
      // The walk goes on after the first match so that a second version field is refused, even one
      // repeating the same version.
      if (signed_version) {
        return std::unexpected("The update package's signature names more than one version; " +
                               announcement);
      }
      signed_version = field.substr(version_field.size());
    }
    // Without a further tab, `end` is npos and `field` was the whole rest, so the last field is
    // examined before leaving.
    if (end == std::string_view::npos)
      break;
    trusted_comment.remove_prefix(end + 1);
  }

  if (!signed_version)
    return std::unexpected("The update package's signature names no version, but " + announcement);
  const std::string_view found = strip_version_prefix(*signed_version);
  // Only the signed text is parsed; the equality test below then holds the announced one to the
  // same form.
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
