// The drop rule: which file URIs name files of this machine.
#include "platform/rules/dropped_files.hpp"

#include <algorithm>

#include "platform/rules/percent_encoding.hpp"
#include "platform/rules/utf8.hpp"

namespace velmoria::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The path with its escapes decoded, one component at a time: an escaped "/"
// or NUL names what no component can hold.
std::optional<std::string> decoded_path(std::string_view escaped) {
  std::string path;
  path.reserve(escaped.size());
  for (std::size_t start = 0; start <= escaped.size();) {
    const std::size_t end = std::min(escaped.find('/', start), escaped.size());
    const auto component = percent_decoded(escaped.substr(start, end - start));
    if (!component || component->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
      return std::nullopt;
    path += *component;
    if (end < escaped.size())
      path += '/';
    start = end + 1;
  }
  return path;
}

}  // namespace

std::optional<std::string> local_path_from_file_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file:"))
    return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.find('#') != std::string_view::npos)
    return std::nullopt;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
      return std::nullopt;
    // Only this machine's files are local; the host is compared as written.
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost"))
      return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/'))
    return std::nullopt;
  return decoded_path(rest);
}

}  // namespace velmoria::platform
