// Reading feed JSON in key order in linear time.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmoria::update {

// Reads one JSON text into a document that keeps every object's keys in the
// order they were written, in time linear in the text's size. The library's
// own parser looks each key up by a scan of the object's keys so far, which is
// quadratic in the number of keys: a feed could stall the check with a
// manifest of many short keys. A key written twice keeps its first place and
// takes its last value, as with the library's parser. Like every reader of
// outside JSON it refuses documents nested more than
// `platform::deepest_json_nesting` levels deep (a manifest needs three). The
// error ("not JSON", "nested more than 512 levels deep") completes "the text
// is ...".
std::expected<nlohmann::ordered_json, std::string> read_ordered_json(std::string_view text);

}  // namespace velmoria::update
