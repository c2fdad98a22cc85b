// Also built into the Windows test program and run under Wine.
// Semantic versions: parts, refusals, the "v" prefix and precedence.
#include "update/semantic_version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmoria::update {
namespace {

// Checks that version text is split into its parts, refused when malformed, stripped of a leading
// "v" and ranked by precedence. The ordering tests go through this helper, which parses both
// texts, compares them and folds the result to -1, 0 or 1, so a test can expect a plain number.
// Text that does not parse throws, which GoogleTest reports as a failure, so a mistyped case
// cannot pass as an order.
int order(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  if (!left || !right)
    throw std::invalid_argument("not a version");
  const auto compared = compare_versions(*left, *right);
  return compared < 0 ? -1 : compared > 0 ? 1 : 0;
}

TEST(UpdateVersion, ReadsEveryPartOfAVersion) {
  const auto version = parse_version("12.0.345-rc.1.x-y+build.007");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 12u);
  EXPECT_EQ(version->minor, 0u);
  EXPECT_EQ(version->patch, 345u);
  // Dots split the pre-release but hyphens do not, so "x-y" stays one identifier.
  EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(version->build, "build.007");
  // The largest 64-bit value still parses; the refusal table holds the next number up, and
  // together they pin the overflow boundary.
  EXPECT_EQ(parse_version("18446744073709551615.0.0")->major, UINT64_MAX);
}

TEST(UpdateVersion, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "1.2.3-",
                           "1.2.3+",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3-a_b",
                           "1.2.3+a..b",
                           " 1.2.3",
                           "1.2.3 ",
                           "v1.2.3",
                           "1.2.x",
                           "-1.2.3",
                           "1.-2.3",
                           "18446744073709551616.0.0",
                           "1.2.3-beta+",
                           "1.2.3+é"}) {
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
}

// parse_version refuses "v1.2.3", so the prefix has to be stripped before parsing. Only lower-case
// letters at the front go.
TEST(UpdateVersion, LeadingLettersVAreIgnored) {
  EXPECT_EQ(strip_version_prefix("v0.1.3"), "0.1.3");
  EXPECT_EQ(strip_version_prefix("vv0.1.3"), "0.1.3");
  EXPECT_EQ(strip_version_prefix("0.1.3"), "0.1.3");
  EXPECT_EQ(strip_version_prefix("V0.1.3"), "V0.1.3");
  EXPECT_EQ(strip_version_prefix("0.1.3v"), "0.1.3v");
}

TEST(UpdateVersion, OrdersByPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  for (const Case& c : {
           // Numbers compare by value, not as text: as text "0.1.10" would rank below "0.1.9", and
           // "beta.11" below "beta.2".
           Case{"0.1.2", "0.1.3"},
           Case{"0.1.9", "0.1.10"},
           Case{"0.9.0", "0.10.0"},
           Case{"0.99.99", "1.0.0"},
           Case{"1.0.0-alpha", "1.0.0"},
           Case{"1.0.0-alpha", "1.0.0-alpha.1"},
           Case{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
           Case{"1.0.0-alpha.beta", "1.0.0-beta"},
           Case{"1.0.0-beta.2", "1.0.0-beta.11"},
           Case{"1.0.0-beta.11", "1.0.0-rc.1"},
           Case{"1.0.0-rc.1", "1.0.0"},
           Case{"1.0.0-Z", "1.0.0-a"},  // ASCII order
           Case{"0.1.2", "0.1.3-beta"},
       }) {
    // Both directions are checked, so a comparison that answers -1 for every unequal pair fails.
    EXPECT_EQ(order(c.lower, c.higher), -1) << c.lower << " < " << c.higher;
    EXPECT_EQ(order(c.higher, c.lower), 1) << c.higher << " > " << c.lower;
  }
}

TEST(UpdateVersion, BuildMetadataDoesNotCount) {
  EXPECT_EQ(order("0.1.2+nightly.5", "0.1.2"), 0);
  EXPECT_EQ(order("1.0.0-rc.1+a", "1.0.0-rc.1+b"), 0);
  EXPECT_EQ(order("0.1.2", "0.1.2"), 0);
}

}  // namespace
}  // namespace velmoria::update
