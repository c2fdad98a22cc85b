// Finding the installation root from the executable and the current directory.
#include "commands/installation_root.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rules/path_rules.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

namespace fs = std::filesystem;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;

// A scratch tree. Every start path used lies at least six levels below it, so
// the search never climbs out into folders the test does not control.
class InstallationRoot : public ::testing::Test {
 protected:
  // Turns a relative path into one inside the scratch tree; nothing is created by it.
  fs::path at(const fs::path& relative) const { return tree_ / relative; }

 private:
  TempDir tree_;
};

// One search. All paths are relative to a folder of the case's own, and a start path left out is
// passed on as missing.
struct Case {
  std::string name;
  std::vector<std::string> marked;  // folders holding the marker
  std::optional<std::string> exe;
  std::optional<std::string> cwd;
  std::optional<std::string> root;  // std::nullopt: the "." fallback
};

// The six folders are the starting folder and its five nearest ancestors. For exe5 these are e, d,
// c, b, a and x, so a marker in x is found. For exe6 they are f, e, d, c, b and a, and x is one
// too far. The current directory's series is searched only after the executable's has found
// nothing, however near its own marker is.
TEST_F(InstallationRoot, SearchesSixFoldersFromEachStartNearestFirst) {
  const std::string exe5 = "x/a/b/c/d/e/launcher";    // x is the fifth ancestor of e
  const std::string exe6 = "x/a/b/c/d/e/f/launcher";  // x is the sixth ancestor of f
  const std::string cwd = "w/1/2/3/4/5";              // w is its fifth ancestor
  const std::vector<Case> cases = {
      {"marker beside the executable", {"x/a/b/c/d/e"}, exe5, cwd, "x/a/b/c/d/e"},
      {"marker in the fifth ancestor of the executable's folder", {"x"}, exe5, cwd, "x"},
      {"sixth ancestor is out of reach, the current directory is next", {"x", cwd}, exe6, cwd, cwd},
      {"sixth ancestor out of reach and nothing else", {"x"}, exe6, cwd, std::nullopt},
      {"nearest folder wins", {"x", "x/a/b/c/d"}, exe5, cwd, "x/a/b/c/d"},
      {"executable's series wins over the current directory", {"x", cwd}, exe5, cwd, "x"},
      {"current directory itself", {cwd}, exe6, cwd, cwd},
      {"fifth ancestor of the current directory", {"w"}, exe6, cwd, "w"},
      {"sixth ancestor of the current directory is out of reach",
       {"w"},
       exe6,
       cwd + "/6",
       std::nullopt},
      {"no executable path: the current directory is searched", {"w"}, std::nullopt, cwd, "w"},
      {"no current directory: only the executable is searched",
       {"w"},
       exe5,
       std::nullopt,
       std::nullopt},
      {"neither start path", {"x"}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // A separate folder for each case, so that the markers of one are not found by another.
    const fs::path base = at(std::to_string(i));
    // Writing the marker creates the folders above it as well. The launcher file itself is never
    // created, since the search needs only its path.
    for (const auto& folder : c.marked)
      write_text(base / folder / "scripts" / "run-usa.ps1", "# runner");
    std::optional<fs::path> exe, current;
    if (c.exe)
      exe = base / *c.exe;
    if (c.cwd)
      current = base / *c.cwd;
    // The fallback is the relative path "." itself, not the current directory written out in full.
    const fs::path expected = c.root ? base / *c.root : fs::path(".");
    EXPECT_EQ(find_installation_root(exe, current), expected) << c.name;
  }
}

TEST_F(InstallationRoot, AnythingAtTheMarkerPathCountsLinksFollowed) {
  struct Kind {
    // Doubles as the folder name in the scratch tree, so it has to differ between the kinds.
    std::string name;
    std::function<void(const fs::path& marker)> make;
    bool counts;
  };
  const std::vector<Kind> kinds = {
      {"a folder", [](const fs::path& marker) { fs::create_directories(marker); }, true},
      {"a link to a file",
       [this](const fs::path& marker) {
         // The target lies at the top of the tree under another name, so it is not a marker itself
         // and counts only through the link.
         write_text(at("target.ps1"), "");
         fs::create_directories(marker.parent_path());
         fs::create_symlink(at("target.ps1"), marker);
       },
       true},
      {"a dangling link",
       [this](const fs::path& marker) {
         fs::create_directories(marker.parent_path());
         // Nothing is ever created at this target. The link exists but leads nowhere, and
         // following it has to count as no marker.
         fs::create_symlink(at("nowhere.ps1"), marker);
       },
       false},
      {"the script outside a scripts folder",
       [](const fs::path& marker) {
         // Two levels up from the marker is the searched folder itself, so the script ends up
         // where the scripts folder would be and must not be taken for the marker.
         write_text(marker.parent_path().parent_path() / "run-usa.ps1", "");
       },
       false},
      {"an empty scripts folder",
       [](const fs::path& marker) { fs::create_directories(marker.parent_path()); }, false},
  };
  for (const auto& kind : kinds) {
    // Five levels below the kind's own folder, so the six folders searched end exactly there and
    // never reach the top of the tree, where the link target lies.
    const fs::path folder = at(kind.name) / "a/b/c/d/e";
    kind.make(folder / "scripts" / "run-usa.ps1");
    // Without a current directory the answer depends on the executable's folders alone.
    const auto found = find_installation_root(folder / "launcher", std::nullopt);
    EXPECT_EQ(found, kind.counts ? folder : fs::path(".")) << kind.name;
  }
}

TEST_F(InstallationRoot, FallbackPutsTheSettingsFileUnderTheCurrentDirectory) {
  // Both starts search the same six folders, f up to a, and none of them holds a marker, so the
  // search has to fall back.
  const auto root = find_installation_root(at("a/b/c/d/e/f/launcher"), at("a/b/c/d/e/f"));
  EXPECT_EQ(root, fs::path("."));
  // Comparing components leaves out the leading "." of the fallback, so what remains is the plain
  // relative path of the settings file.
  EXPECT_EQ(platform::path_components(settings_file_path(root)),
            (std::vector<fs::path>{"private", "launcher-usa.json"}));
}

}  // namespace
}  // namespace velmoria::commands
