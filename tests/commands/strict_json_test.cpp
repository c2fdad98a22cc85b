// Also built into the Windows test program and run under Wine.
// The strict JSON reader: one value, no repeated keys, bounded nesting.
#include "commands/strict_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/rules/json_nesting.hpp"
#include "support/nested_json.hpp"

namespace velmoria::commands {
namespace {

// Runs JSON texts through the strict reader's two forms, `parse_strict_json` for a plain document
// and `parse_strict_ordered_json` for one that keeps key order, and holds them to one behaviour:
// both accept a text or both refuse it, with the same message. Accepted documents are compared
// with a written-out dump or with what nlohmann's own parser makes of the text. Two tests are
// tables of named rows, where a failed `ASSERT_` ends the whole test, so later rows do not run.
// The other two pin key order and number kinds.
struct Case {
  std::string name;
  std::string text;
  // The value written back compactly, or std::nullopt when the text is refused.
  std::optional<std::string> dump;
  // Text the error message must contain; rows that expect a value leave it out.
  std::string error_part = {};
};

TEST(StrictJson, AcceptsOneValueAndRefusesEverythingElse) {
  const std::vector<Case> cases = {
      {"object with nesting", R"({"a":1,"b":[true,{"c":null}]})",
       R"({"a":1,"b":[true,{"c":null}]})"},
      {"JSON white space around", " \t\r\n[1, 2]\n\r\t ", "[1,2]"},
      {"scalars stand alone", R"("text")", R"("text")"},
      {"the same key in sibling objects", R"([{"a":1},{"a":2}])", R"([{"a":1},{"a":2}])"},
      {"the same key at two depths", R"({"a":{"a":{"a":1}}})", R"({"a":{"a":{"a":1}}})"},
      {"keys differ by letter case", R"({"k":1,"K":2})", R"({"K":2,"k":1})"},
      {"escaped characters in strings", R"({"s":"\"\\\/\u00e9\ud83d\ude00"})",
       "{\"s\":\"\\\"\\\\/\xC3\xA9\xF0\x9F\x98\x80\"}"},

      {"duplicate key", R"({"a":1,"a":1})", std::nullopt, "duplicate key `a`"},
      {"duplicate key written with an escape", R"({"a":1,"\u0061":2})", std::nullopt,
       "duplicate key `a`"},
      {"duplicate key in a nested object", R"({"x":[{"k":1,"k":2}]})", std::nullopt,
       "duplicate key `k`"},
      {"duplicate key after a nested object closed", R"({"a":{"b":1},"c":2,"a":3})", std::nullopt,
       "duplicate key `a`"},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt, "byte-order mark"},
      {"a second value", "{} {}", std::nullopt, "expected end of input"},
      {"trailing text", "[1]x", std::nullopt, "parse error"},
      {"empty text", "", std::nullopt, "parse error"},
      {"only white space", " \n ", std::nullopt, "parse error"},
      {"form feed is not JSON white space", "\f{}", std::nullopt, "parse error"},
      {"no-break space is not JSON white space", "\xC2\xA0{}", std::nullopt, "parse error"},
      {"comment", "// note\n{}", std::nullopt, "parse error"},
      {"trailing comma", R"({"a":1,})", std::nullopt, "parse error"},
      {"single quotes", "{'a':1}", std::nullopt, "parse error"},
      {"NaN literal", "[NaN]", std::nullopt, "parse error"},
      {"number too large for a double", "[1e400]", std::nullopt, "number overflow"},
      {"invalid UTF-8 in a string", "[\"\xFF\"]", std::nullopt, "parse error"},
      {"lone surrogate escape", R"(["\ud800"])", std::nullopt, "surrogate"},
      {"unterminated object", R"({"a":1)", std::nullopt, "parse error"},
  };
  for (const auto& c : cases) {
    const auto plain = parse_strict_json(c.text);
    const auto ordered = parse_strict_ordered_json(c.text);
    if (c.dump) {
      // These two checks guard the dereferences below. The streamed `error()` is evaluated only
      // when a check fails, so it is not called on a result that holds a value.
      ASSERT_TRUE(plain.has_value()) << c.name << ": " << plain.error();
      ASSERT_TRUE(ordered.has_value()) << c.name << ": " << ordered.error();
      EXPECT_EQ(plain->dump(), *c.dump) << c.name;
      // The ordered result keeps `k` before `K`, so it cannot be held against `c.dump`; the
      // library's own ordered parse is the reference instead.
      EXPECT_EQ(*ordered, nlohmann::ordered_json::parse(c.text)) << c.name;
    } else {
      ASSERT_FALSE(plain.has_value()) << c.name;
      ASSERT_FALSE(ordered.has_value()) << c.name;
      EXPECT_NE(plain.error().find(c.error_part), std::string::npos)
          << c.name << ": " << plain.error();
      EXPECT_EQ(plain.error(), ordered.error()) << c.name;
      // nlohmann's exception texts begin with `[json.exception` and an error id; that prefix must
      // not reach the caller.
      EXPECT_FALSE(plain.error().starts_with("[json.exception")) << c.name << ": " << plain.error();
    }
  }
}

TEST(StrictJson, OrderedFormKeepsKeysAsWritten) {
  // A plain document would sort this to `a`, `b`, `c`, with `y` before `z` inside `a`, so both
  // levels show whether the order is kept.
  const auto parsed = parse_strict_ordered_json(R"({"b":1,"a":{"z":2,"y":3},"c":[]})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->dump(), R"({"b":1,"a":{"z":2,"y":3},"c":[]})");
}

TEST(StrictJson, KeepsTheKindOfEveryNumber) {
  // The settings rules tell "1" from "1.0" and "-1", so the kinds must survive.
  const auto parsed = parse_strict_json("[1, -1, 1.0, 18446744073709551616]");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_TRUE((*parsed)[0].is_number_unsigned());
  // `is_number_integer()` is also true for unsigned values, so the second half is what tells -1
  // from 1.
  EXPECT_TRUE((*parsed)[1].is_number_integer() && !(*parsed)[1].is_number_unsigned());
  EXPECT_TRUE((*parsed)[2].is_number_float());
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, so it is read as
  // a double rather than refused.
  EXPECT_TRUE((*parsed)[3].is_number_float());
}

TEST(StrictJson, RefusesNestingDeeperThanTheLimit) {
  using velmoria::testing::nested_json;
  using velmoria::testing::Nesting;
  constexpr std::size_t limit = platform::deepest_json_nesting;
  struct DepthCase {
    std::string name;
    std::string text;
    bool accepted;
  };
  // An empty array or object counts as a level too: `limit - 1` levels around `[]` make exactly
  // `limit`. The sibling row is one array around two members of `limit - 1` levels, which passes
  // only if the count drops again as containers close. The shallow-member row adds its outer
  // object to `limit` arrays, giving `limit + 1`.
  const std::vector<DepthCase> cases = {
      {"arrays at the limit", nested_json(limit, Nesting::arrays), true},
      {"objects at the limit", nested_json(limit, Nesting::objects), true},
      {"mixed at the limit", nested_json(limit, Nesting::mixed), true},
      {"empty containers at the limit", nested_json(limit - 1, Nesting::mixed, "[]"), true},
      {"two deepest siblings",
       "[" + nested_json(limit - 1, Nesting::mixed) + "," +
           nested_json(limit - 1, Nesting::arrays) + "]",
       true},
      {"arrays one past the limit", nested_json(limit + 1, Nesting::arrays), false},
      {"objects one past the limit", nested_json(limit + 1, Nesting::objects), false},
      {"mixed one past the limit", nested_json(limit + 1, Nesting::mixed), false},
      {"an empty container one past the limit", nested_json(limit, Nesting::objects, "{}"), false},
      {"deep after a shallow member",
       R"({"WindowSize":"1280x720","x":)" + nested_json(limit, Nesting::arrays) + "}", false},
      // What the page's script could send: far beyond any stack, refused at
      // the first level too many, whether or not the text is whole.
      {"200000 arrays", nested_json(200000, Nesting::arrays), false},
      {"200000 objects", nested_json(200000, Nesting::objects), false},
      {"200000 mixed, never closed", nested_json(200000, Nesting::mixed, "", false), false},
  };
  for (const auto& c : cases) {
    const auto plain = parse_strict_json(c.text);
    const auto ordered = parse_strict_ordered_json(c.text);
    if (c.accepted) {
      ASSERT_TRUE(plain.has_value()) << c.name << ": " << plain.error();
      ASSERT_TRUE(ordered.has_value()) << c.name << ": " << ordered.error();
      EXPECT_EQ(plain->dump(), nlohmann::json::parse(c.text).dump()) << c.name;
      // Holds only while `nested_json` writes its text without white space, as `dump()` does.
      EXPECT_EQ(ordered->dump(), c.text) << c.name;
    } else {
      ASSERT_FALSE(plain.has_value()) << c.name;
      ASSERT_FALSE(ordered.has_value()) << c.name;
      // The number is spelled out here, not built from `limit`, so a new number in the message
      // needs this line changed too. Matching the whole text also shows that the unclosed row is
      // refused for its depth and not for its missing brackets.
      EXPECT_EQ(plain.error(), "nested more than 512 levels deep") << c.name;
      EXPECT_EQ(ordered.error(), plain.error()) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmoria::commands
