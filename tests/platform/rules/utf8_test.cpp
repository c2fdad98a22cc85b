// Also built into the Windows test program and run under Wine.
// UTF-8 checks, Unicode trimming and ASCII case comparison.
#include "platform/rules/utf8.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii", true},
      {"grüße ✓ 🎮", true},
      {"\xff", false},
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"ok\x80", false},
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("  game-data \t\r\n"), "game-data");
  EXPECT_EQ(trim_white_space("\xC2\xA0"
                             "D:/Data\xE3\x80\x80"),
            "D:/Data");  // NBSP, ideographic
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
  EXPECT_EQ(trim_white_space("\xff "), "\xff");
}

TEST(Utf8, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(equals_ignoring_ascii_case("--DeBuG", "--debug"));
  EXPECT_FALSE(equals_ignoring_ascii_case("--debug=1", "--debug"));
  EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
}

}  // namespace
}  // namespace velmoria::platform
