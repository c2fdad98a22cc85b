/*
 * Checks the path helpers with tables of plain strings: whether two spellings count as one path,
 * what remains of a path below a root, and how a path becomes valid UTF-8 text.
 */
#include "platform/path_rules.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(PathRules, SamePathIgnoresSeparatorsAndDotsButNotCaseOrParents) {
  EXPECT_TRUE(same_path("/games/launcher", "/games/launcher/"));
  EXPECT_TRUE(same_path("/games//launcher", "/games/./launcher"));
  EXPECT_FALSE(same_path("/games/launcher", "/games/Launcher"));
  // A ".." is not folded away: if x were a symbolic link, its parent could be a different folder.
  EXPECT_FALSE(same_path("/games/launcher", "/games/x/../launcher"));
  EXPECT_FALSE(same_path("/games/launcher", "games/launcher"));
}

TEST(PathRules, RemainderInsideComparesWholeComponents) {
  struct Case {
    std::filesystem::path root, path;
    std::optional<std::filesystem::path> remainder;
  };
  // The root itself gives an empty remainder and a path outside gives nullopt, so a caller must
  // tell the two apart.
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

TEST(PathRules, PathTextReplacesInvalidBytes) {
  // The byte 0xFF cannot occur in UTF-8, so it turns into U+FFFD (EF BF BD). The literal is split
  // because "\xffb" would read the b as another hex digit.
  EXPECT_EQ(path_text("/a/\xff"
                      "b"),
            "/a/\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(path_text("/ä/b"), "/ä/b");
}

}  // namespace
}  // namespace velmoria::platform
