// The drop rules: which file URIs and Windows paths name files of this machine.
#include "platform/dropped_files.hpp"

#include <algorithm>
#include <cctype>

namespace velmoria::platform {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decoded_path(std::string_view escaped) {
  std::string path;
  path.reserve(escaped.size());
  for (std::size_t index = 0; index < escaped.size(); ++index) {
    if (escaped[index] != '%') {
      path += escaped[index];
      continue;
    }
    if (index + 2 >= escaped.size())
      return std::nullopt;
    const int high = hex_value(escaped[index + 1]);
    const int low = hex_value(escaped[index + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0' || c == '/')
      return std::nullopt;
    path += c;
    index += 2;
  }
  return path;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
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
    if (!host.empty() && !equals_ignoring_case(host, "localhost"))
      return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/'))
    return std::nullopt;
  return decoded_path(rest);
}

bool windows_path_is_on_another_host(std::string_view path) {
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1]))
    return false;
  std::string_view rest = path.substr(2);
  if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && is_separator(rest[1])) {
    // "\\?\UNC\host\..." is a UNC path in the long form; "\\?\C:\..." and
    // "\\.\..." are local.
    rest.remove_prefix(2);
    if (!starts_with_ignoring_case(rest, "UNC") || rest.size() < 4 || !is_separator(rest[3]))
      return false;
    rest.remove_prefix(4);
  }
  const auto end = std::ranges::find_if(rest, is_separator);
  const std::string_view host(rest.begin(), end);
  return !equals_ignoring_case(host, "localhost");
}

}  // namespace velmoria::platform
