// Also built into the Windows test program and run under Wine.
// The names an archive entry may have, on every platform alike (the Windows
// test program runs these too).
#include <gtest/gtest.h>

#include <string>

#include "update/package_unpack.hpp"

namespace velmoria::update {
namespace {

TEST(ArchiveEntryPath, RefusesNamesThatWouldLandOutsideTheFolder) {
  for (const char* name : {
           "../planted",
           "scripts/../../planted",
           "..\\..\\planted",
           "a/..",
           "..",
           "/etc/passwd",
           "\\planted",
           "//server/share/planted",
           // A drive or a data stream on Windows, in any part.
           "C:/Windows/planted",
           "C:planted",
           "./D:/Windows/evil.dll",
           ".\\D:\\evil",
           "sub/D:evil",
           "//D:/evil",
           "scripts/run-usa.ps1:stream",
           "scripts/:",
           "a/b:/c",
       }) {
    const auto path = entry_path_inside(name);
    ASSERT_FALSE(path) << name << " -> " << path->string();
    EXPECT_EQ(path.error(),
              "The update archive holds an entry that would land outside its folder: \"" +
                  std::string(name) + "\"");
  }
  EXPECT_EQ(entry_path_inside("").error(), "The update archive holds an entry without a name");
}

TEST(ArchiveEntryPath, RefusesNamesWindowsCannotStore) {
  for (const char* name : {
           "NUL",
           "scripts/con",
           "aux.txt",
           "game-data/COM1.bin",
           "lpt9",
           "prn.tar.gz",
           "CONIN$",
           "conout$.log",
           "trailing.",
           "dir./file",
           "space ",
           "scripts/run .ps1 ",
           "a<b",
           "a>b",
           "a\"b",
           "a|b",
           "what?",
           "star*",
           "bell\x07",
           // Windows drops the blanks that end a stem, and takes the
           // superscript digits for COM and LPT.
           "nul .txt",
           "sub/CON .log",
           "aux  .tar.gz",
           "prn .",
           "conin$ .x",
           "COM\u00b9",
           "com\u00b2.txt",
           "game-data/LPT\u00b3",
           "lpt\u00b9 .log",
       }) {
    const auto path = entry_path_inside(name);
    ASSERT_FALSE(path) << name;
    EXPECT_EQ(path.error(),
              "The update archive holds an entry whose name Windows cannot store: \"" +
                  std::string(name) + "\"");
  }
  // Names that only look like devices are fine.
  for (const char* name :
       {"console.txt", "nul_output", "com10", "lpt", "auxiliary/a", "a.b.c", "con-fig/x", ".hidden",
        "nul x.txt", "com \u00b9", "com\u00b9\u00b9", "com\u2074", "con\u00b9", "lpt\u00b9x"}) {
    EXPECT_TRUE(entry_path_inside(name)) << name;
  }
}

TEST(ArchiveEntryPath, KeepsOrdinaryNamesBelowTheFolder) {
  struct Case {
    const char* name;
    const char* path;
  };
  for (const Case& c : {
           Case{"a/b/c.txt", "a/b/c.txt"},
           Case{"./a//b/./c.txt", "a/b/c.txt"},
           Case{"a\\b.txt", "a/b.txt"},
           Case{"dir/", "dir"},
           Case{"./", ""},
           Case{"a..b/..c", "a..b/..c"},
       }) {
    const auto path = entry_path_inside(c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->generic_string(), c.path);
  }
}

}  // namespace
}  // namespace velmoria::update
