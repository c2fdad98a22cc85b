#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmoria::commands {

// Exactly one JSON value, optionally surrounded by JSON white space. Stricter than
// the library's own parser: a key that occurs twice in any object is an error
// instead of the last one silently winning, and a leading UTF-8 byte-order mark
// is an error instead of being skipped. The error text says what is wrong.
std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// The same, keeping every object's keys in the order they were written.
std::expected<nlohmann::ordered_json, std::string> parse_strict_ordered_json(std::string_view text);

}  // namespace velmoria::commands
