// Deeply nested JSON texts for the nesting tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmoria::testing {

enum class Nesting { arrays, objects, mixed };

// `levels` arrays or objects ({"a": ...}) nested in one another around
// `inner`; mixed starts with an array and alternates. `closed` false leaves
// them all open, as a text cut short.
inline std::string nested_json(std::size_t levels, Nesting kind, std::string_view inner = "0",
                               bool closed = true) {
  const auto is_object = [&](std::size_t level) {
    return kind == Nesting::objects || (kind == Nesting::mixed && level % 2 == 1);
  };
  std::string text;
  text.reserve(levels * 6 + inner.size());
  for (std::size_t level = 0; level < levels; ++level)
    text += is_object(level) ? "{\"a\":" : "[";
  text += inner;
  if (closed) {
    for (std::size_t level = levels; level-- > 0;)
      text += is_object(level) ? '}' : ']';
  }
  return text;
}

}  // namespace velmoria::testing
