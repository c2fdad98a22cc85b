/*
 * Converts between UTF-8 text and filesystem paths, with the path's native character type deciding
 * whether ill-formed text is kept or repaired.
 */
#include "platform/utf8_path.hpp"

#include <type_traits>

#include "platform/utf8.hpp"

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

std::string path_to_utf8(const fs::path& path) {
#ifdef _WIN32
  // wchar_t holds UTF-16 on Windows.
  const auto& native = path.native();
  return utf8_from_utf16(std::u16string(native.begin(), native.end()));
#else
  // POSIX names may hold any bytes, so a name that is not UTF-8 does not survive a round trip
  // through text.
  return lossy_utf8(path.native());
#endif
}

}  // namespace velmoria::platform
