// Also built into the Windows test program and run under Wine.
// The settings' read rules and JSON forms.
#include "commands/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "commands/strict_json.hpp"
#include "support/nested_json.hpp"

namespace velmoria::commands {
namespace {

using namespace std::string_literals;
using velmoria::testing::nested_json;
using velmoria::testing::Nesting;

// Checks how a Settings record is read from JSON text or a parsed value, written back, and refused
// when it cannot be stored. The read rules are a table of texts, each with the record expected or
// a part of the error message. Expected records are built here by changing only the named fields
// of a default record, so a case also proves that the other fields keep their defaults. The
// rendering tests look at single lines of the file text and then read the whole text back, so
// writer and reader are held to each other.
Settings changed(const std::function<void(Settings&)>& change) {
  Settings settings;
  change(settings);
  return settings;
}

// With `settings` filled the text must give exactly that record. With std::nullopt it must be
// refused, and `error_part` must occur somewhere in the message.
struct ReadCase {
  std::string name;
  std::string text;
  // The record read, or std::nullopt when the rules refuse the text.
  std::optional<Settings> settings;
  // Has a default so that accepted cases can leave it out.
  std::string error_part = {};
};

// One value for each field, in the order the record declares them. The case for an overlong array
// drops the closing bracket and appends ", 7]", which makes 25 values.
const std::string all_24_values =
    R"(["800x600", true, 2, "DirectX", "60", true, "crt", "fsr", false, false, 1, "Mouse", )"
    R"(0.5, true, "D:/Games", "Debug", "French", true, true, true, 1.25, true, true, true])";

// Each text is read directly and, if it parses as strict JSON, once more as a parsed value; both
// ways must agree on the record or on the message.
TEST(Settings, ReadRules) {
  const std::vector<ReadCase> cases = {
      // Objects: missing keys take defaults, unknown keys are ignored.
      {"empty object", "{}", Settings{}},
      {"JSON white space around the value", " \r\n\t{}\n", Settings{}},
      {"one field", R"({"GameDataRoot": "D:/Data"})",
       changed([](Settings& s) { s.GameDataRoot = "D:/Data"; })},
      {"unknown keys of any value are ignored",
       R"({"Shader": null, "Bloom": true, "Extra": [1, {"x": null}]})",
       changed([](Settings& s) { s.Bloom = true; })},
      {"keys are case-sensitive", R"({"bloom": "yes", "Bloom": true})",
       changed([](Settings& s) { s.Bloom = true; })},
      {"largest unsigned 32-bit value", R"({"RenderScale": 4294967295, "CutsceneSpeed": 0})",
       changed([](Settings& s) {
         // 2^32 - 1 is the upper end of the range, and 0 for CutsceneSpeed the lower end. The
         // cases further down refuse 4294967296 and -1.
         s.RenderScale = 4294967295u;
         s.CutsceneSpeed = 0;
       })},
      {"integers for floats", R"({"MouseSensitivity": 2, "FovScale": -3})",
       changed([](Settings& s) {
         // Floats take whole numbers and negative ones; reading checks their type and sets no
         // lower limit of zero.
         s.MouseSensitivity = 2.0;
         s.FovScale = -3.0;
       })},
      {"floats with exponent", R"({"MouseSensitivity": 1.1000004, "FovScale": 1e300})",
       changed([](Settings& s) {
         s.MouseSensitivity = 1.1000004;
         s.FovScale = 1e300;
       })},
      {"integer too large for 64 bits is still a number for a float",
       R"({"FovScale": 18446744073709551616})",
       changed([](Settings& s) { s.FovScale = 18446744073709551616.0; })},
      {"strings keep blanks and escapes",
       R"({"GameDataRoot": "   ", "Language": "a\"b\\c\u0001\u00e9"})", changed([](Settings& s) {
         s.GameDataRoot = "   ";
         s.Language = "a\"b\\c\x01\xC3\xA9";
       })},
      {"every field by key",
       R"({"VSync": true, "SkipIntroLogos": false, "Configuration": "Debug"})",
       changed([](Settings& s) {
         s.VSync = true;
         s.SkipIntroLogos = false;
         s.Configuration = "Debug";
       })},

      // Arrays: values in field order.
      {"empty array", "[]", Settings{}},
      {"short array leaves the rest at defaults", R"(["800x600", true, 2])",
       changed([](Settings& s) {
         // Values are matched by position: the first three fields are WindowSize, Fullscreen and
         // RenderScale.
         s.WindowSize = "800x600";
         s.Fullscreen = true;
         s.RenderScale = 2;
       })},
      {"array of all 24 values", all_24_values, changed([](Settings& s) {
         // Filled in declaration order, just as the array is read. Moving a field in the struct
         // changes the meaning of each array already written, and this case and the text above
         // have to follow.
         s = {"800x600", true,  2,    "DirectX", "60", true, "crt",      "fsr",
              false,     false, 1,    "Mouse",   0.5,  true, "D:/Games", "Debug",
              "French",  true,  true, true,      1.25, true, true,       true};
       })},

      // Wrong types: the whole record fails, naming the key.
      {"fraction for an integer", R"({"RenderScale": 1.5})", std::nullopt,
       "invalid type for `RenderScale`: expected an integer from 0 to 4294967295, found 1.5"},
      {"whole number written with a fraction", R"({"RenderScale": 1.0})", std::nullopt,
       "invalid type for `RenderScale`: expected an integer from 0 to 4294967295"},
      {"exponent for an integer", R"({"CutsceneSpeed": 1e2})", std::nullopt,
       "invalid type for `CutsceneSpeed`"},
      {"negative integer", R"({"RenderScale": -1})", std::nullopt,
       "invalid type for `RenderScale`: expected an integer from 0 to 4294967295, found -1"},
      {"integer above 32 bits", R"({"RenderScale": 4294967296})", std::nullopt,
       "invalid type for `RenderScale`: expected an integer from 0 to 4294967295, found "
       "4294967296"},
      {"string for an integer", R"({"CutsceneSpeed": "4"})", std::nullopt,
       "invalid type for `CutsceneSpeed`: expected an integer from 0 to 4294967295, found a "
       "string"},
      {"null for a boolean", R"({"VSync": null})", std::nullopt,
       "invalid type for `VSync`: expected true or false, found null"},
      {"null for a string", R"({"GameDataRoot": null})", std::nullopt,
       "invalid type for `GameDataRoot`: expected a string, found null"},
      {"null for a float", R"({"MouseSensitivity": null})", std::nullopt,
       "invalid type for `MouseSensitivity`: expected a number, found null"},
      {"null for an integer", R"({"RenderScale": null})", std::nullopt, "`RenderScale`"},
      {"string for a float", R"({"FovScale": "1.0"})", std::nullopt,
       "invalid type for `FovScale`: expected a number, found a string"},
      {"number for a boolean", R"({"Fullscreen": 0})", std::nullopt,
       "invalid type for `Fullscreen`: expected true or false, found 0"},
      {"number for a string", R"({"WindowSize": 1280})", std::nullopt,
       "invalid type for `WindowSize`: expected a string, found 1280"},
      {"object for a string", R"({"Language": {}})", std::nullopt,
       "invalid type for `Language`: expected a string, found an object"},
      {"a good field does not survive a bad one", R"({"Bloom": true, "RenderScale": -1})",
       std::nullopt, "`RenderScale`"},
      {"wrong type inside a short array", R"(["1280x720", null])", std::nullopt,
       "invalid type for `Fullscreen`: expected true or false, found null"},
      {"wrong type first in an array", "[1]", std::nullopt, "invalid type for `WindowSize`"},
      {"array longer than the record", all_24_values.substr(0, all_24_values.size() - 1) + ", 7]",
       std::nullopt, "invalid length for `Settings`: expected at most 24 values, found 25"},

      // Not a record at all.
      {"string", R"("settings")", std::nullopt,
       "invalid type for `Settings`: expected an object or an array, found a string"},
      {"number", "42", std::nullopt, "expected an object or an array, found 42"},
      {"null", "null", std::nullopt, "expected an object or an array, found null"},
      {"boolean", "true", std::nullopt, "expected an object or an array, found true"},

      // Text-level faults.
      {"duplicate known key", R"({"Bloom": true, "Bloom": true})", std::nullopt,
       "duplicate key `Bloom`"},
      {"duplicate key spelt with an escape", R"({"Bloom": true, "Bl\u006fom": false})",
       std::nullopt, "duplicate key `Bloom`"},
      {"duplicate unknown key", R"({"Extra": 1, "Extra": 2})", std::nullopt,
       "duplicate key `Extra`"},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt, "byte-order mark"},
      {"trailing text", R"({"Bloom": true} x)", std::nullopt, "parse error"},
      {"a second value", "{}{}", std::nullopt, "parse error"},
      {"empty text", "", std::nullopt, "parse error"},
      {"damaged JSON", R"({"Bloom": tru})", std::nullopt, "parse error"},
      // Unknown keys are ignored whatever their value, but only as deep as
      // any JSON the launcher reads: the record and 511 levels under it.
      {"unknown key nested to the limit",
       R"({"Bloom": true, "Extra": )" + nested_json(511, Nesting::mixed) + "}",
       changed([](Settings& s) { s.Bloom = true; })},
      {"unknown key nested one past the limit",
       R"({"Bloom": true, "Extra": )" + nested_json(512, Nesting::mixed) + "}", std::nullopt,
       "nested more than 512 levels deep"},
      {"array form nested 200000 levels deep", nested_json(200000, Nesting::arrays), std::nullopt,
       "nested more than 512 levels deep"},
  };
  for (const auto& c : cases) {
    const auto from_text = settings_from_text(c.text);
    if (c.settings) {
      // ASSERT, because the next line dereferences the result. It ends the whole test, so cases
      // after a failing one are not run.
      ASSERT_TRUE(from_text.has_value()) << c.name << ": " << from_text.error();
      EXPECT_EQ(*from_text, *c.settings) << c.name;
    } else {
      ASSERT_FALSE(from_text.has_value()) << c.name;
      // Searches for a part, so a case can leave out wording that does not matter to it, such as
      // the parser's own details after "parse error".
      EXPECT_NE(from_text.error().find(c.error_part), std::string::npos)
          << c.name << ": " << from_text.error();
    }
    // A value handed over already parsed, in either key order, gets the same outcome.
    if (const auto ordered = parse_strict_ordered_json(c.text)) {
      // Texts that are not strict JSON, such as those with duplicate keys or trailing text, yield
      // no value and are checked only as text.
      const auto from_value = settings_from_json(*ordered);
      EXPECT_EQ(from_value.has_value(), from_text.has_value()) << c.name;
      // A disagreement between the two results is already recorded above; these conditions only
      // keep the code from reading a value or error that is not there.
      if (from_value && from_text) {
        EXPECT_EQ(*from_value, *from_text) << c.name;
      } else if (!from_value && !from_text) {
        EXPECT_EQ(from_value.error(), from_text.error()) << c.name;
      }
    }
  }
}

TEST(Settings, ValuesBuiltInCodeFollowTheSameRules) {
  // Integers built in code are signed JSON numbers, unlike those parsed from text.
  EXPECT_EQ(settings_from_json(nlohmann::json{{"RenderScale", 3}})->RenderScale, 3u);
  // The sign has to be checked before the number is narrowed: -3 cast to 32 unsigned bits would
  // pass as 4294967293.
  EXPECT_FALSE(settings_from_json(nlohmann::json{{"RenderScale", -3}}).has_value());
  // One past the range. Cut to 32 bits it would become 0, which is a valid speed, so the mistake
  // would go unseen. The suffix makes the literal 64 bits wide.
  EXPECT_FALSE(settings_from_json(nlohmann::json{{"CutsceneSpeed", 4294967296LL}}).has_value());
  EXPECT_EQ(settings_from_json(nlohmann::json{{"MouseSensitivity", -2}})->MouseSensitivity, -2.0);
}

// One member line of the rendered file, without indent and comma.
std::string rendered_line(const Settings& settings, std::string_view key) {
  const auto text = render_settings_file(settings);
  // The indent and both quotes are part of the search, so a key that merely ends in the same
  // letters does not match.
  const std::string start = "  \"" + std::string(key) + "\": ";
  const auto begin = text.find(start);
  // Returned as text, so a missing key fails the caller's comparison with a readable message.
  if (begin == std::string::npos)
    return "<missing>";
  // Line breaks inside a JSON string are escaped, so the first real one ends the member.
  auto end = text.find('\n', begin);
  // Skips the two blanks of the indent; the length is shortened by the same two.
  std::string line = text.substr(begin + 2, end - begin - 2);
  // The last member has no comma. A comma inside a text value is followed by its closing quote, so
  // only the separator is removed.
  if (line.ends_with(','))
    line.pop_back();
  return line;
}

// Shortest means the fewest digits that read back as the same double: 0.1 stays 0.1, while
// 0.30000000000000004 needs all 17 digits. A whole number gets ".0" unless it is written with an
// exponent, as 1e+20 is.
TEST(Settings, FloatsAreShortestAndKeepAFraction) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},
      {2.0, "2.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1.1000004, "1.1000004"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e300, "1e+300"},
      {1e21, "1e+21"},
      {1e20, "1e+20"},
      {123456789012.0, "123456789012.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [number, text] : cases) {
    Settings settings;
    // Both float fields get the number, so neither can have a rendering of its own.
    settings.MouseSensitivity = number;
    settings.FovScale = number;
    EXPECT_EQ(rendered_line(settings, "MouseSensitivity"), "\"MouseSensitivity\": " + text);
    EXPECT_EQ(rendered_line(settings, "FovScale"), "\"FovScale\": " + text);
    const auto read_back = settings_from_text(render_settings_file(settings));
    ASSERT_TRUE(read_back.has_value()) << text << ": " << read_back.error();
    // Exact equality is meant here: the text must bring back the same double, not a near one.
    EXPECT_EQ(read_back->MouseSensitivity, number) << text;
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows whether the minus survived.
    EXPECT_EQ(std::signbit(read_back->FovScale), std::signbit(number)) << text;
  }
}

// Quotes, backslashes and control characters below 0x20 are escaped, with short forms such as \t
// where JSON has them. Slashes, the byte 0x7f and UTF-8 text beyond ASCII are written as they are.
TEST(Settings, StringsUseStandardJsonEscaping) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\Games\\", R"("C:\\Games\\")"},
      {"a/b", R"("a/b")"},
      {"tab\tline\nreturn\r", R"("tab\tline\nreturn\r")"},
      {"nul\x00 bell\x07 esc\x1b"s, R"("nul\u0000 bell\u0007 esc\u001b")"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE",
       "\"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const auto& [value, text] : cases) {
    Settings settings;
    settings.WindowSize = value;
    EXPECT_EQ(rendered_line(settings, "WindowSize"), "\"WindowSize\": " + text);
    const auto read_back = settings_from_text(render_settings_file(settings));
    ASSERT_TRUE(read_back.has_value()) << text << ": " << read_back.error();
    EXPECT_EQ(read_back->WindowSize, value) << text;
  }
}

// The page and the file get the same members from two functions, `settings_to_json` and
// `render_settings_file`; a field added to only one of them fails here.
TEST(Settings, PageFormHasEveryKeyInFileOrderAndReadsBack) {
  Settings settings;
  settings.MouseSensitivity = 2.0;
  settings.RenderScale = 4294967295u;
  // The blanks at both ends must survive, as no form of the record trims text.
  settings.GameDataRoot = " D:/Data ";
  const auto page_form = settings_to_json(settings);
  const auto file_form = parse_strict_ordered_json(render_settings_file(settings));
  ASSERT_TRUE(file_form.has_value()) << file_form.error();
  // The JSON library treats 2 and 2.0 as equal, so this comparison alone would miss a float turned
  // into an integer; the search in the dumped text below catches that.
  EXPECT_EQ(page_form, *file_form);

  // The page tells floats from integers only by the text it is sent.
  EXPECT_NE(page_form.dump().find(R"("MouseSensitivity":2.0,)"), std::string::npos);
  // The compact text without line breaks must be read by the same rules as the indented file.
  const auto read_back = settings_from_text(page_form.dump());
  ASSERT_TRUE(read_back.has_value()) << read_back.error();
  EXPECT_EQ(*read_back, settings);
}

// Each refusal names the field at fault, and the messages are compared whole, so changing their
// wording means changing this test.
TEST(Settings, RecordsThatCannotBeWrittenFaithfullyAreNamed) {
  EXPECT_TRUE(check_settings_savable(Settings{}).has_value());
  EXPECT_EQ(check_settings_savable(changed([](Settings& s) { s.GameDataRoot = "D:/\xFF"; })),
            std::unexpected(std::string("`GameDataRoot` is not valid UTF-8")));
  // JSON has no form for NaN or infinity. The library would write null, which the reader refuses
  // for a float, and the whole record would then be lost on the next load.
  EXPECT_EQ(check_settings_savable(changed([](Settings& s) { s.FovScale = std::nan(""); })),
            std::unexpected(std::string("`FovScale` is not a finite number")));
  EXPECT_EQ(check_settings_savable(changed(
                [](Settings& s) { s.MouseSensitivity = std::numeric_limits<double>::infinity(); })),
            std::unexpected(std::string("`MouseSensitivity` is not a finite number")));
  // Every text reaches the runner as a program argument, and one ends at a NUL;
  // the other control characters pass whole.
  EXPECT_EQ(check_settings_savable(changed([](Settings& s) {
              // The length is given because a plain literal would end at the NUL: four digits, the
              // NUL and "x720" make 9 characters.
              s.WindowSize = {"1280\0x720", 9};
            })),
            std::unexpected(std::string(
                "`WindowSize` holds a NUL character, which no program argument can carry")));
  // Tabs, line breaks and the bytes 01, 1F and 7F are allowed, so the check must look for NUL
  // alone and not for control characters in general.
  EXPECT_TRUE(check_settings_savable(changed([](Settings& s) {
                s.Language = "tab\tline\n\x01\x1f\x7f end";
              })).has_value());
}

}  // namespace
}  // namespace velmoria::commands
