// How deep the JSON library's own parser finds a text nested, for the nesting fuzz targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmoria::fuzz {

// How deep the library's own parser finds a text's arrays and objects nested,
// or std::nullopt when it refuses the text. Builds no document: the targets
// compare with the library's document only at depths that copying and
// comparing it can take, and the walk itself must not recurse.
inline std::optional<std::size_t> library_nesting(std::string_view text) {
  class Counter final : public nlohmann::json_sax<nlohmann::json> {
   public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
      return false;
    }
    std::size_t deepest = 0;

   private:
    bool open() {
      deepest = std::max(deepest, ++depth_);
      return true;
    }
    bool close() {
      --depth_;
      return true;
    }
    std::size_t depth_ = 0;
  };
  Counter counter;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &counter,
                                 nlohmann::json::input_format_t::json, /*strict=*/true,
                                 /*ignore_comments=*/false))
    return std::nullopt;
  return counter.deepest;
}

}  // namespace velmoria::fuzz
