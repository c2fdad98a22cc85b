// The deepest JSON nesting any reader of outside JSON accepts.
#pragma once

#include <cstddef>
#include <string>

namespace velmoria::platform {

// Copying, comparing or writing out a JSON document recurses once per level,
// so every reader of outside JSON (the settings file, the page's calls, the
// release feed) refuses arrays and objects nested deeper than this, without
// recursing itself. A settings file needs one level, a page call three, a
// release manifest three.
inline constexpr std::size_t deepest_json_nesting = 512;

// What is wrong with a deeper text; it completes "the text is ...".
inline std::string nested_too_deep_text() {
  return "nested more than " + std::to_string(deepest_json_nesting) + " levels deep";
}

}  // namespace velmoria::platform
