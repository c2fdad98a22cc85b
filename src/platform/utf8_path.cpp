// Paths from UTF-8 text and back, through char8_t on every system.
#include "platform/utf8_path.hpp"

#include <algorithm>
#include <type_traits>

#include "platform/rules/utf8.hpp"

namespace velmoria::platform {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view text) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    return fs::path(std::u8string(text.begin(), text.end()));
  } else {
    const std::string well_formed = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
    return fs::path(std::u8string(well_formed.begin(), well_formed.end()));
  }
}

namespace {

// A template, so that only the branch for this system's path characters is
// compiled.
template <typename Native>
std::string text_of(const Native& native) {
  if constexpr (std::is_same_v<typename Native::value_type, char>) {
    return lossy_utf8(native);
  } else {
    // wchar_t holds UTF-16 on Windows.
    return utf8_from_utf16(std::u16string(native.begin(), native.end()));
  }
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
  return text_of(path.native());
}

fs::path path_from_relative_utf8(std::string_view text) {
  fs::path path;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start)
      path /= path_from_utf8(text.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

}  // namespace velmoria::platform
