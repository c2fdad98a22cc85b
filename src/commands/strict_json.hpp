// JSON read strictly: no repeated keys, no byte-order mark, bounded nesting.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmoria::commands {

// Exactly one JSON value, optionally surrounded by JSON white space. Stricter than
// the library's own parser: a key that occurs twice in any object is an error
// instead of the last one silently winning, a leading UTF-8 byte-order mark
// is an error instead of being skipped, and arrays and objects nested more
// than `platform::deepest_json_nesting` levels deep are refused (the error is
// then platform::nested_too_deep_text()) without the reader recursing. The error text says
// what is wrong.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// The same, keeping every object's keys in the order they were written.
std::expected<nlohmann::ordered_json, std::string> parse_strict_ordered_json(std::string_view text);

}  // namespace velmoria::commands
