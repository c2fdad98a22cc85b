// The settings' JSON forms: strict reading field by field, writing in key order.
#include "commands/settings.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "commands/strict_json.hpp"
#include "platform/rules/expected_chain.hpp"
#include "platform/rules/utf8.hpp"

namespace velmoria::commands {
namespace {

// What a rejected value was, for the error text; strings and containers are
// only named, so a long value cannot swamp the message.
template <typename Json>
std::string describe(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return value.dump();
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    // Covers the library's remaining value types, binary and discarded.
    default:
      return "a non-JSON value";
  }
}

// For RenderScale given as "2" in quotes the text ends in "expected an integer from 0 to
// 4294967295, found a string".
template <typename Json>
std::string wrong_type(std::string_view key, std::string_view expected, const Json& value) {
  std::string text = "invalid type for `";
  text += key;
  text += "`: expected ";
  text += expected;
  text += ", found ";
  text += describe(value);
  return text;
}

// The read_field overloads are picked by the C++ type of the settings member, so a member of a new
// type needs its own overload. Each one writes the member after its checks have passed and leaves
// it untouched on failure.
template <typename Json>
std::expected<void, std::string> read_field(std::string_view key, const Json& value,
                                            std::string& field) {
  if (!value.is_string())
    return std::unexpected(wrong_type(key, "a string", value));
  field = value.template get_ref<const std::string&>();
  return {};
}

template <typename Json>
std::expected<void, std::string> read_field(std::string_view key, const Json& value, bool& field) {
  if (!value.is_boolean())
    return std::unexpected(wrong_type(key, "true or false", value));
  field = value.template get<bool>();
  return {};
}

template <typename Json>
std::expected<void, std::string> read_field(std::string_view key, const Json& value,
                                            std::uint32_t& field) {
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  // A number written with a fraction or exponent is a float even when its value
  // is whole ("1.0"), and is refused like any other fraction.
  if (value.is_number_unsigned()) {
    // The unsigned test has to come first, since the library's is_number_integer is true for
    // unsigned values as well. A value such as 4294967296 fails the range test, skips the signed
    // branch and reaches the error at the end.
    const auto number = value.template get<std::uint64_t>();
    if (number <= max) {
      field = static_cast<std::uint32_t>(number);
      return {};
    }
  } else if (value.is_number_integer()) {
    // Parsed text gives non-negative integers the unsigned type, but a value built in code from a
    // signed integer arrives here, even when it is positive.
    const auto number = value.template get<std::int64_t>();
    if (number >= 0 && number <= static_cast<std::int64_t>(max)) {
      field = static_cast<std::uint32_t>(number);
      return {};
    }
  }
  return std::unexpected(wrong_type(key, "an integer from 0 to 4294967295", value));
}

// Whole numbers are accepted too: 2 is stored as 2.0. A boolean is not a number to the library and
// is refused.
template <typename Json>
std::expected<void, std::string> read_field(std::string_view key, const Json& value,
                                            double& field) {
  if (!value.is_number())
    return std::unexpected(wrong_type(key, "a number", value));
  field = value.template get<double>();
  return {};
}

template <typename Json>
std::expected<Settings, std::string> read_settings(const Json& value) {
  // Starts from the defaults, so a field the input leaves out keeps its initialiser. An empty
  // error text means no fault so far.
  Settings settings;
  std::string error;
  if (value.is_object()) {
    visit_settings_fields(settings, [&](std::string_view key, auto& field) {
      // The visitor cannot stop early, so after the first fault the remaining fields are skipped
      // one by one. The error reported is thus the first in field order, not in the order of the
      // input.
      if (!error.empty())
        return;
      const auto found = value.find(std::string(key));
      if (found == value.end())
        return;
      if (auto read = read_field(key, *found, field); !read)
        error = std::move(read.error());
    });
  } else if (value.is_array()) {
    if (value.size() > settings_field_count) {
      return std::unexpected("invalid length for `Settings`: expected at most " +
                             std::to_string(settings_field_count) + " values, found " +
                             std::to_string(value.size()));
    }
    std::size_t index = 0;
    visit_settings_fields(settings, [&](std::string_view key, auto& field) {
      // A short array runs out here: ["1920x1080", true] sets WindowSize and Fullscreen, and the
      // other 22 fields keep their defaults.
      if (!error.empty() || index >= value.size())
        return;
      if (auto read = read_field(key, value[index], field); !read)
        error = std::move(read.error());
      ++index;
    });
  } else {
    return std::unexpected(wrong_type("Settings", "an object or an array", value));
  }
  // The partly filled record is dropped on a fault, so a caller never receives a mix of read
  // values and defaults left by an error.
  if (!error.empty())
    return std::unexpected(std::move(error));
  return settings;
}

std::string render_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// std::to_chars ignores the locale and gives the shortest text that reads back as the same double,
// at most 24 characters, so the buffer cannot run out. 1.0 becomes "1" and then "1.0", while
// 100000 becomes "1e+05" and is left alone. The number must be finite, which save_settings makes
// sure of through check_settings_savable.
std::string render_float(double number) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, result.ptr);
  // Whole numbers keep a visible fraction so the value reads back as a float.
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

// These overloads mirror the member types of Settings; render_settings_file picks one for each
// field at compile time.
std::string render_value(const std::string& text) {
  return render_string(text);
}
std::string render_value(bool flag) {
  return flag ? "true" : "false";
}
std::string render_value(std::uint32_t number) {
  return std::to_string(number);
}
std::string render_value(double number) {
  return render_float(number);
}

}  // namespace

std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value) {
  return read_settings(value);
}

std::expected<Settings, std::string> settings_from_json(const nlohmann::ordered_json& value) {
  return read_settings(value);
}

// A parse error passes through and_then unchanged, and the field rules run on a parsed value
// alone. The lambda is needed because settings_from_json is overloaded and its bare name would be
// ambiguous.
std::expected<Settings, std::string> settings_from_text(std::string_view text) {
  return parse_strict_json(text) |
         platform::and_then([](const nlohmann::json& value) { return settings_from_json(value); });
}

// ordered_json keeps keys in the order of insertion, which is the order of the visit.
nlohmann::ordered_json settings_to_json(const Settings& settings) {
  auto object = nlohmann::ordered_json::object();
  visit_settings_fields(
      settings, [&](std::string_view key, const auto& field) { object[std::string(key)] = field; });
  return object;
}

std::string render_settings_file(const Settings& settings) {
  std::string text = "{\n";
  std::size_t written = 0;
  visit_settings_fields(settings, [&](std::string_view key, const auto& field) {
    text += "  \"";
    text += key;
    text += "\": ";
    text += render_value(field);
    // The comma depends on settings_field_count matching the number of visits: fields 1 to 23 get
    // one and field 24 does not. If a field is added without raising the count, commas go missing
    // and the file no longer parses.
    text += ++written < settings_field_count ? ",\n" : "\n";
  });
  text += "}";
  return text;
}

std::expected<void, std::string> check_settings_savable(const Settings& settings) {
  std::string error;
  // decltype gives a const reference here, which would match neither type test below, so the
  // qualifiers are stripped first.
  visit_settings_fields(settings, [&](std::string_view key, const auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    if (!error.empty())
      return;
    // Booleans and unsigned integers match neither branch, as every value they can hold has a JSON
    // form.
    if constexpr (std::is_same_v<Field, std::string>) {
      if (!platform::is_valid_utf8(field))
        error = "`" + std::string(key) + "` is not valid UTF-8";
      else if (field.find('\0') != std::string::npos)
        error = "`" + std::string(key) +
                "` holds a NUL character, which no program argument "
                "can carry";
    } else if constexpr (std::is_same_v<Field, double>) {
      if (!std::isfinite(field))
        error = "`" + std::string(key) + "` is not a finite number";
    }
  });
  if (!error.empty())
    return std::unexpected(std::move(error));
  return {};
}

}  // namespace velmoria::commands
