// Also built into the Windows test program and run under Wine.
// The ordered JSON reader against the library's parser, and what it refuses.
#include "update/ordered_json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rules/json_nesting.hpp"

namespace velmoria::update {
namespace {

using nlohmann::ordered_json;

// `count` members "k<i>": i, then `repeats` of earlier keys with new values.
std::string object_text(int count, const std::vector<int>& repeats) {
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  for (const int i : repeats)
    text += ",\"k" + std::to_string(i) + "\":\"again " + std::to_string(i) + "\"";
  return text + "}";
}

// The library's own ordered parse is the reference: the same document, the
// same key order, the same answer to a key written twice.
TEST(OrderedJsonReader, ReadsWhatTheLibrarysOrderedParserReads) {
  for (const std::string& text : std::vector<std::string>{
           R"({"version":"0.1.3","b":1,"a":{"z":[1,2.5,-3,true,false,null],"y":{}},"c":[]})",
           R"([{"b":1,"a":2},[],{},"s",18446744073709551615,-9223372036854775808,1e308])",
           R"("just a string")",
           "  \n\t 7 \r\n",
           R"({"k":1,"k":2})",
           R"({"a":1,"b":{"x":1,"x":[2]},"a":{"n":null}})",
           R"({"\u00e9t\u00e9":1,"\ud83d\ude00":2,"":3,"a\"b":4})",
           object_text(7, {0, 6}),
           object_text(8, {0, 7}),  // where keys stop being compared one by one
           object_text(9, {0, 8, 3}),
           object_text(2000, {0, 1999, 1000, 1000, 17}),
           "[" + object_text(30, {29}) + "," + object_text(3, {1}) + "]",
       }) {
    const auto read = read_ordered_json(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    const ordered_json expected = ordered_json::parse(text);
    EXPECT_EQ(*read, expected) << text.substr(0, 200);
    EXPECT_EQ(read->dump(), expected.dump()) << text.substr(0, 200);  // the order too
  }
}

TEST(OrderedJsonReader, RefusesWhatIsNotExactlyOneJsonValue) {
  for (const char* text : {"", " ", "{", R"({"a":1)", R"({"a":1} {})", R"({"a":1} x)", R"({"a" 1})",
                           "[1,]", R"({"a":1,})", "// comment\n{}", "{} /* comment */", "nul",
                           "'a'", "01", "NaN", "\"\x01\"", "\"\xff\""}) {
    const auto read = read_ordered_json(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "not JSON") << text;
  }
}

TEST(OrderedJsonReader, RefusesDocumentsNestedDeeperThanItCanCopy) {
  const auto nested = [](std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
      text += i % 2 ? "{\"a\":" : "[";
    text += "0";
    for (std::size_t i = levels; i-- > 0;)
      text += i % 2 ? "}" : "]";
    return text;
  };
  const auto deepest = read_ordered_json(nested(platform::deepest_json_nesting));
  ASSERT_TRUE(deepest) << deepest.error();
  EXPECT_EQ(deepest->dump(), nested(platform::deepest_json_nesting));
  // A megabyte of brackets: read whole, its copy would overflow the stack.
  for (const std::size_t levels : {platform::deepest_json_nesting + 1, std::size_t{500000}}) {
    const auto read = read_ordered_json(nested(levels));
    ASSERT_FALSE(read) << levels;
    EXPECT_EQ(read.error(), "nested more than 512 levels deep");
  }
}

}  // namespace
}  // namespace velmoria::update
