// The strict JSON reader: the library's parser with a handler that refuses repeats and depth.
#include "commands/strict_json.hpp"

#include <string>
#include <vector>

#include "platform/rules/json_nesting.hpp"

namespace velmoria::commands {
namespace {

// Builds the document like the library's own DOM builder, but refuses repeated
// keys and a container opened deeper than the limit: the library's parser
// keeps its own nesting in a vector, so nothing recurses while the text is read.
template <typename Json>
class StrictHandler final : public nlohmann::json_sax<Json> {
 public:
  using typename nlohmann::json_sax<Json>::number_integer_t;
  using typename nlohmann::json_sax<Json>::number_unsigned_t;
  using typename nlohmann::json_sax<Json>::number_float_t;
  using typename nlohmann::json_sax<Json>::string_t;
  using typename nlohmann::json_sax<Json>::binary_t;

  bool null() override {
    put(nullptr);
    return true;
  }
  bool boolean(bool value) override {
    put(value);
    return true;
  }
  bool number_integer(number_integer_t value) override {
    put(value);
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    put(value);
    return true;
  }
  bool number_float(number_float_t value, const string_t&) override {
    put(value);
    return true;
  }
  bool string(string_t& value) override {
    put(std::move(value));
    return true;
  }
  bool binary(binary_t&) override {
    error_ = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& name) override {
    Json& object = *open_.back();
    const auto size_before = object.size();
    Json& slot = object[name];
    // Counting instead of a separate lookup keeps one search per key.
    if (object.size() == size_before) {
      error_ = "duplicate key `" + name + "`";
      return false;
    }
    slot_ = &slot;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = without_library_prefix(e.what());
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Where the next value goes: the document itself, the end of the innermost
  // open array, or the slot made by the last key of the innermost open object.
  // Pointers into a container stay valid because nothing is added to a
  // container while one of its children is still open.
  template <typename Value>
  Json* put(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(Json(std::forward<Value>(value)));
      return &container.back();
    }
    *slot_ = Json(std::forward<Value>(value));
    return slot_;
  }

  bool open(Json empty) {
    if (open_.size() == platform::deepest_json_nesting) {
      error_ = platform::nested_too_deep_text();
      return false;
    }
    Json* container = put(std::move(empty));
    open_.push_back(container);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  static std::string without_library_prefix(std::string_view text) {
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (text.starts_with("[json.exception.")) {
      if (const auto end = text.find("] "); end != std::string_view::npos)
        text.remove_prefix(end + 2);
    }
    return std::string(text);
  }

  Json root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  std::string error_;
};

template <typename Json>
std::expected<Json, std::string> parse_strict(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected("a byte-order mark in front of the JSON text is not allowed");
  StrictHandler<Json> handler;
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &handler,
                                      nlohmann::json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (!parsed) {
    if (handler.error().empty())
      return std::unexpected("not valid JSON");
    return std::unexpected(handler.error());
  }
  return handler.take();
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  return parse_strict<nlohmann::json>(text);
}

std::expected<nlohmann::ordered_json, std::string> parse_strict_ordered_json(
    std::string_view text) {
  return parse_strict<nlohmann::ordered_json>(text);
}

}  // namespace velmoria::commands
