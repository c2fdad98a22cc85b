// The page's files carried inside the program, Brotli-compressed.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velmoria::shell {

// One file of the page, carried inside the program Brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;       // the URL path, beginning with "/"
  std::string_view mime_type;  // what the page's request is answered with
  std::span<const unsigned char> compressed;
  std::size_t size;  // the file's size before compression
};

// The page's files, in the order the build listed them. Defined in the source
// that the build generates from the page's files.
std::span<const EmbeddedAsset> embedded_assets();

// The asset whose path is exactly `path` (no normalisation, case kept), or
// null. The caller strips any query or fragment first.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

// The asset's original bytes, or an error text naming the asset when its data
// does not decode to exactly `size` bytes.
std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

namespace detail {

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace detail

// The MIME type for a path by the extension of its last segment, ASCII case
// ignored; "application/octet-stream" when it has none or an unknown one. The
// module script must get a JavaScript type, or the web view refuses to run it.
constexpr std::string_view mime_type_for(std::string_view path) {
  constexpr std::string_view fallback = "application/octet-stream";
  const auto name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0)
    return fallback;
  const auto extension = name.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view mime_type;
  };
  constexpr Entry table[] = {
      {"html", "text/html"},       {"htm", "text/html"},    {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},     {"json", "application/json"},
      {"map", "application/json"}, {"png", "image/png"},    {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"gif", "image/gif"},    {"webp", "image/webp"},
      {"svg", "image/svg+xml"},    {"ico", "image/x-icon"}, {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"txt", "text/plain"},
  };
  for (const auto& entry : table) {
    if (detail::equals_ignoring_ascii_case(extension, entry.extension))
      return entry.mime_type;
  }
  return fallback;
}

}  // namespace velmoria::shell
