// Also built into the Windows test program and run under Wine.
// The program search order: the system folders before PATH, never the current folder.
#include "platform/rules/program_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmoria::platform {
namespace {

using Folders = std::vector<std::string>;

// Absolute means a drive letter, a colon and a separator, or two separators followed by a name.
// "C:tools" depends on drive C's current folder and "\tools" on the current drive; three
// backslashes leave the server name empty.
TEST(ProgramSearch, OnlyPathsIndependentOfTheCurrentFolderAreAbsolute) {
  const struct {
    const char* text;
    bool absolute;
  } cases[] = {
      {"C:\\Windows", true},
      {"c:/tools", true},
      {"\\\\server\\share", true},
      {"\\\\?\\C:\\long", true},
      {"C:", false},
      {"C:tools", false},
      {"\\tools", false},
      {"/tools", false},
      {".", false},
      {"bin", false},
      {"", false},
      {"\\\\\\triple", false},
      {"1:\\not a drive", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_windows_absolute_path(c.text), c.absolute) << c.text;
}

TEST(ProgramSearch, PathKeepsItsAbsoluteEntriesInOrder) {
  // In the second row the text splits into seven entries and only "C:\a" is kept. Quotes are
  // dropped wherever they stand, and a semicolon between them does not split the entry.
  const struct {
    const char* name;
    const char* path;
    Folders entries;
  } cases[] = {
      {"plain", "C:\\a;D:\\b", {"C:\\a", "D:\\b"}},
      {"empty entries and the current folder", ";.;C:\\a;;bin;.\\tools;", {"C:\\a"}},
      {"quoted entries", "\"C:\\Program Files\\Tool\";C:\\b", {"C:\\Program Files\\Tool", "C:\\b"}},
      {"a semicolon inside quotes", "\"C:\\odd;name\";C:\\b", {"C:\\odd;name", "C:\\b"}},
      {"a quote inside an entry", "C:\\Pro\"gram Fi\"les", {"C:\\Program Files"}},
      {"drive-relative and rooted", "C:tools;\\tools;\\\\host\\bin", {"\\\\host\\bin"}},
      {"non-ASCII",
       "C:\\Spiele\\\xC3\x9C"
       "ber",
       {"C:\\Spiele\\\xC3\x9C"
        "ber"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows_path_entries(c.path), c.entries) << c.name;
}

TEST(ProgramSearch, TheSystemsFoldersComeBeforePath) {
  // The order is the system folder, PowerShell's folder below it, the Windows folder, then PATH.
  // The "." is dropped, while a system folder that PATH repeats stays in the list.
  EXPECT_EQ(windows_program_folders("C:\\Windows\\system32", "C:\\Windows",
                                    "C:\\Planted;.;C:\\Windows\\system32"),
            (Folders{"C:\\Windows\\system32", "C:\\Windows\\system32\\WindowsPowerShell\\v1.0",
                     "C:\\Windows", "C:\\Planted", "C:\\Windows\\system32"}));
  // A broken PATH still finds powershell.exe in its own folder.
  EXPECT_EQ(windows_program_folders("C:\\Windows\\system32\\", "C:\\Windows", ""),
            (Folders{"C:\\Windows\\system32\\", "C:\\Windows\\system32\\WindowsPowerShell\\v1.0",
                     "C:\\Windows"}));
  // Unknown system folders are left out altogether; appending to an empty one would give a path
  // that is not absolute. The relative "bin" goes as well.
  EXPECT_EQ(windows_program_folders("", "", "bin;D:\\tools"), (Folders{"D:\\tools"}));
}

}  // namespace
}  // namespace velmoria::platform
