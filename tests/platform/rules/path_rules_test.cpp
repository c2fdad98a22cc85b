// Also built into the Windows test program and run under Wine.
// The portable path rules: sameness, a path inside a root, the home prefix.
#include "platform/rules/path_rules.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(PathRules, SamePathIgnoresSeparatorsAndDotsButNotCaseOrParents) {
  EXPECT_TRUE(same_path("/games/launcher", "/games/launcher/"));
  EXPECT_TRUE(same_path("/games//launcher", "/games/./launcher"));
  EXPECT_FALSE(same_path("/games/launcher", "/games/Launcher"));
  EXPECT_FALSE(same_path("/games/launcher", "/games/x/../launcher"));
  EXPECT_FALSE(same_path("/games/launcher", "games/launcher"));
}

TEST(PathRules, RemainderInsideComparesWholeComponents) {
  struct Case {
    std::filesystem::path root, path;
    std::optional<std::filesystem::path> remainder;
  };
  const std::vector<Case> cases = {
      {"/inst", "/inst/game-data", std::filesystem::path("game-data")},
      {"/inst/", "/inst/game-data/bin/grendo.exe",
       std::filesystem::path("game-data/bin/grendo.exe")},
      {"/inst", "/inst", std::filesystem::path()},
      {"/inst", "/installer/game-data", std::nullopt},  // a prefix of a name is not inside
      {"/inst", "/other/game-data", std::nullopt},
      {"/inst/deep", "/inst", std::nullopt},
      {".", "./game-data", std::filesystem::path("game-data")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remainder_inside(c.root, c.path), c.remainder) << c.root << " / " << c.path;
  }
}

TEST(PathRules, ALeadingTildeNamesTheHomeFolder) {
  const std::optional<std::string> home = "/home/me";
  const struct {
    const char* text;
    std::optional<std::string> home;
    const char* expanded;
  } cases[] = {
      {"~/Games/grendo", home, "/home/me/Games/grendo"},
      {"~", home, "/home/me"},
      {"~/", home, "/home/me/"},
      {"~/x", std::string("/home/me/"), "/home/me/x"},
      {"~/x", std::string("/"), "/x"},
      {"~other/x", home, "~other/x"},  // another user's home is not ours to guess
      {"~x", home, "~x"},
      {"a/~/b", home, "a/~/b"},
      {" ~/x", home, " ~/x"},
      {"game-data", home, "game-data"},
      {"~/Games", std::nullopt, "~/Games"},
      {"~/Games", std::string(), "~/Games"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_home_prefix(c.text, c.home), c.expanded);
  }
}

}  // namespace
}  // namespace velmoria::platform
