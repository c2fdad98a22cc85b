// Unpacking release packages: the launcher found, entries kept inside, limits.
#include "update/package_unpack.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.hpp"
#include "update/update_test_support.hpp"

namespace velmoria::update {
namespace {

using velmoria::testing::make_zip;
using velmoria::testing::read_bytes;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::ZipEntry;
namespace fs = std::filesystem;

// These are Unix file modes in octal. The leading digits give the type (0100000 a file, 0040000 a
// folder, 0120000 a symbolic link) and the last three the permissions. An entry with std::nullopt
// instead carries no mode.
constexpr std::uint32_t executable_file = 0100755;
constexpr std::uint32_t plain_file = 0100644;
constexpr std::uint32_t folder_mode = 0040755;
constexpr std::uint32_t link_mode = 0120777;

// The literal is split because 'E' is a hex digit and would otherwise be read as part of \x7F. The
// four bytes are how an ELF executable starts.
const std::string launcher_bytes = std::string(
                                       "\x7F"
                                       "ELF",
                                       4) +
                                   " new launcher";

// Everything below `root`, as relative paths.
std::set<std::string> tree(const fs::path& root) {
  // A set makes the comparison independent of the order in which the file system lists its
  // entries. Folders are listed too, so an unexpected empty one is noticed.
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    found.insert(fs::relative(entry.path(), root).string());
  return found;
}

// Gives each test an empty folder to unpack into. A successful unpacking adds one new folder
// there, and a refused one must leave nothing behind, which the tests check by finding `temp`
// still empty.
class Archive : public ::testing::Test {
 protected:
  // Size limit and platform rules are not set here, so they keep their defaults unless a test
  // changes them.
  UnpackRequest request() const {
    return {temp.path(), "Velmoria Launcher", "0.1.3", "velmoria-launcher"};
  }
  std::expected<UnpackedPackage, std::string> unpack(std::string_view body) const {
    return unpack_package(body, request());
  }

  TempDir temp;
};

TEST_F(Archive, UnpacksTheWholePackageIntoANewFolderAndFindsTheLauncher) {
  // The archive mixes the forms an entry can take: with and without a mode, folders named on their
  // own, and a file whose parent folders have no entry and must be created on the way. The file
  // with a zero byte shows that content is not treated as text.
  const std::string body = make_zip({
      {"velmoria-launcher", launcher_bytes, executable_file},
      {"scripts/", "", folder_mode},
      {"scripts/run-usa.ps1", "param()", plain_file},
      {"game-data/patches/deep/file.bin", std::string("\0\1\2", 3), plain_file},
      {"README.md", "# readme", std::nullopt},
      {"empty/", "", std::nullopt},
  });
  const auto unpacked = unpack(body);
  ASSERT_TRUE(unpacked) << unpacked.error();

  EXPECT_EQ(unpacked->folder.parent_path(), temp.path());
  // Program name and version come from the request; the six characters at the end are what differs
  // between two unpackings.
  EXPECT_TRUE(std::regex_match(unpacked->folder.filename().string(),
                               std::regex("Velmoria Launcher-0\\.1\\.3-updater-[A-Za-z0-9]{6}")))
      << unpacked->folder;
  EXPECT_EQ(unpacked->executable, unpacked->folder / "velmoria-launcher");
  EXPECT_EQ(tree(unpacked->folder),
            (std::set<std::string>{"velmoria-launcher", "scripts", "scripts/run-usa.ps1",
                                   "game-data", "game-data/patches", "game-data/patches/deep",
                                   "game-data/patches/deep/file.bin", "README.md", "empty"}));
  EXPECT_EQ(read_text(unpacked->executable), launcher_bytes);
  EXPECT_EQ(read_text(unpacked->folder / "game-data/patches/deep/file.bin"),
            std::string("\0\1\2", 3));

  const auto permissions = [](const fs::path& path) { return fs::status(path).permissions(); };
  // The execute bit follows the entry's mode: 0755 for the launcher keeps it, 0644 for the script
  // does not get it.
  EXPECT_NE(permissions(unpacked->executable) & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(permissions(unpacked->folder / "scripts/run-usa.ps1") & fs::perms::owner_exec,
            fs::perms::none);
  // Only its owner may enter the folder the new launcher runs from.
  EXPECT_EQ(permissions(unpacked->folder), fs::perms::owner_all);
}

TEST_F(Archive, EachUnpackingGetsAFolderOfItsOwn) {
  const std::string body = make_zip({{"velmoria-launcher", launcher_bytes, executable_file}});
  const auto first = unpack(body);
  const auto second = unpack(body);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->folder, second->folder);
}

TEST_F(Archive, MakesALauncherWithoutExecuteBitsExecutable) {
  // The entry has no mode, so the archive gives no execute bit. The unpacker has to add it to the
  // launcher itself, or the new version could not be started.
  const auto unpacked = unpack(make_zip({{"velmoria-launcher", launcher_bytes, std::nullopt}}));
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_NE(fs::status(unpacked->executable).permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(Archive, RefusesEntriesThatWouldLandOutsideItsFolderBeforeWritingAnything) {
  // A second folder that nothing may touch. It is the target of the absolute path and of the
  // symbolic link, and must be empty after every case.
  TempDir elsewhere;
  const std::string outside = (elsewhere / "planted").string();
  struct Case {
    std::vector<ZipEntry> entries;
    std::string error;
  };
  const std::string landing =
      "The update archive holds an entry that would land outside its folder: ";
  for (const Case& c : {
           Case{{{"../../planted", "x", plain_file}}, landing + "\"../../planted\""},
           Case{{{"scripts/../../planted", "x", plain_file}},
                landing + "\"scripts/../../planted\""},
           Case{{{"..\\..\\planted", "x", std::nullopt}}, landing + "\"..\\..\\planted\""},
           Case{{{outside, "x", plain_file}}, landing + "\"" + outside + "\""},
           Case{{{"C:/Windows/planted", "x", std::nullopt}}, landing + "\"C:/Windows/planted\""},
           Case{{{"./D:/Windows/evil.dll", "x", plain_file}},
                landing + "\"./D:/Windows/evil.dll\""},
           Case{{{".\\D:\\evil", "x", std::nullopt}}, landing + "\".\\D:\\evil\""},
           Case{{{"sub/D:evil", "x", plain_file}}, landing + "\"sub/D:evil\""},
           Case{{{"..", "", folder_mode}}, landing + "\"..\""},
           Case{{{"link", elsewhere.path().string(), link_mode}},
                "The update archive holds a symbolic link, which is refused: \"link\""},
           Case{{{"fifo", "", 0010644}},
                "The update archive holds an entry that is neither a file nor a folder: \"fifo\""},
       }) {
    // The good entries come first: none of them may be written either.
    std::vector<ZipEntry> entries = {{"velmoria-launcher", launcher_bytes, executable_file},
                                     {"scripts/run-usa.ps1", "param()", plain_file}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    // The whole list of entries has to be checked before the first is written; otherwise the two
    // good ones in front would already be on disk.
    const auto unpacked = unpack(make_zip(entries));
    ASSERT_FALSE(unpacked) << c.error;
    EXPECT_EQ(unpacked.error(), c.error);
    EXPECT_TRUE(fs::is_empty(temp.path())) << c.error;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.error;
  }
}

TEST_F(Archive, FailsWithoutTheLauncherAndRemovesWhatItUnpacked) {
  // The launcher must be a file at the top of the archive with exactly the requested name.
  for (const auto& entries : std::vector<std::vector<ZipEntry>>{
           {{"scripts/run-usa.ps1", "param()", plain_file}},
           {{"launcher.exe", "MZ", plain_file}},
           {{"bin/velmoria-launcher", launcher_bytes, executable_file}},  // not at the top
           {{"velmoria-launcher/", "", folder_mode}},                     // a folder
       }) {
    const auto unpacked = unpack(make_zip(entries));
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), executable_not_found);
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
  // An archive of nothing: only its end record.
  const auto empty = unpack(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), executable_not_found);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(Archive, WritesABareExecutableUnderTheLaunchersName) {
  const std::string bare = velmoria::testing::probe_executable_bytes();
  // Makes sure that the bytes really take the path for a bare executable before the result is
  // judged.
  ASSERT_EQ(package_kind(bare), PackageKind::bare_executable);
  const auto unpacked = unpack(bare);
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(unpacked->executable, unpacked->folder / "velmoria-launcher");
  EXPECT_EQ(tree(unpacked->folder), std::set<std::string>{"velmoria-launcher"});
  EXPECT_EQ(read_bytes(unpacked->executable), bare);
  EXPECT_NE(fs::status(unpacked->executable).permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

// The Windows updater's rules, checked here on any platform.
class WindowsArchive : public Archive {
 protected:
  // Hides the function of the same name in Archive, so the Windows tests below get these rules
  // simply by calling unpack. It is not virtual: the fixture a test names decides which one runs.
  std::expected<UnpackedPackage, std::string> unpack(std::string_view body) const {
    UnpackRequest windows = request();
    windows.executable_name = "velmoria-launcher.exe";
    windows.rules = windows_package_rules;
    return unpack_package(body, windows);
  }
};

TEST_F(WindowsArchive, TakesTheTopLevelExeNamedLikeTheLauncherElseTheFirstInNameOrder) {
  const std::string exe = "MZ new launcher";
  struct Case {
    std::vector<ZipEntry> entries;
    std::string launcher;
  };
  // A top-level .exe with the launcher's name wins, whatever its letter case or place in the
  // archive. Otherwise the first name counts, again ignoring case: "a.EXE" is taken before "b.exe"
  // and "Setup.exe", although 'S' (0x53) comes before 'a' (0x61) in byte order. The one in tools/
  // does not count, even with the right name.
  for (const Case& c : {
           Case{{{"zeta.exe", "other", plain_file}, {"velmoria-launcher.exe", exe, plain_file}},
                "velmoria-launcher.exe"},
           Case{{{"Velmoria-Launcher.EXE", exe, std::nullopt}}, "Velmoria-Launcher.EXE"},
           Case{{{"b.exe", "b", plain_file},
                 {"Setup.exe", exe, plain_file},
                 {"a.EXE", "a", plain_file}},
                "a.EXE"},
           Case{{{"tools/velmoria-launcher.exe", "deep", plain_file}, {"new.exe", exe, plain_file}},
                "new.exe"},
       }) {
    const auto unpacked = unpack(make_zip(c.entries));
    ASSERT_TRUE(unpacked) << c.launcher << ": " << unpacked.error();
    EXPECT_EQ(unpacked->executable, unpacked->folder / c.launcher);
  }
}

TEST_F(WindowsArchive, FailsWithoutAnExeAtTheTop) {
  // These come close without qualifying: no extension, not at the top, a folder, nothing before
  // the extension, and .exe not at the end of the name.
  for (const auto& entries : std::vector<std::vector<ZipEntry>>{
           {{"velmoria-launcher", launcher_bytes, executable_file}},
           {{"tools/velmoria-launcher.exe", "MZ", plain_file}},
           {{"velmoria-launcher.exe/", "", folder_mode}},
           {{".exe", "MZ", plain_file}},
           {{"launcher.exe.txt", "MZ", plain_file}},
       }) {
    const auto unpacked = unpack(make_zip(entries));
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), executable_not_found);
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
}

TEST_F(WindowsArchive, SavesABareWindowsExecutableUnderANewExeName) {
  // The length 4 is given because the literal holds a zero byte, at which the string would
  // otherwise end.
  const std::string bare = std::string("MZ\x90\x00", 4) + "bare launcher";
  const auto unpacked = unpack(bare);
  ASSERT_TRUE(unpacked) << unpacked.error();
  // Unlike the plain rules, which use the requested executable name, these name the file after the
  // program and version with six characters of its own.
  EXPECT_TRUE(std::regex_match(unpacked->executable.filename().string(),
                               std::regex("Velmoria Launcher-0\\.1\\.3-[A-Za-z0-9]{6}\\.exe")))
      << unpacked->executable;
  EXPECT_EQ(unpacked->executable.parent_path(), unpacked->folder);
  EXPECT_EQ(read_bytes(unpacked->executable), bare);

  // An executable of another platform is no Windows update.
  const auto elf = unpack(launcher_bytes);
  ASSERT_FALSE(elf);
  EXPECT_EQ(elf.error(), invalid_binary_format);
}

TEST_F(Archive, RefusesNamesThatDifferOnlyInLetterCaseBeforeWritingAnything) {
  // On a file system that ignores letter case both scripts would be one file and the second would
  // take the place of the first. The rule holds under the default rules as well, and the error
  // gives both names as the archive spells them.
  const auto unpacked = unpack(make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                                         {"scripts/run-usa.ps1", "one", plain_file},
                                         {"Scripts/Run-USA.ps1", "two", plain_file}}));
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(),
            "The update archive holds two entries whose names differ only in letter case: "
            "\"scripts/run-usa.ps1\" and \"Scripts/Run-USA.ps1\"");
  EXPECT_TRUE(fs::is_empty(temp.path()));
  // A folder named again, in the same case, is one folder.
  EXPECT_TRUE(unpack(make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                               {"scripts/", "", folder_mode},
                               {"./scripts/", "", folder_mode}})));
}

TEST_F(Archive, RefusesBodiesThatAreNeitherAnArchiveNorAnExecutable) {
  // In turn: nothing at all, the start of a Windows program under this platform's rules, a web
  // page sent instead of the package, a ZIP record that does not begin an archive, and an ELF mark
  // cut off after three of its four bytes.
  for (const std::string& body : {std::string(), std::string("MZ\x90\x00", 4),
                                  std::string("<html>404</html>"), std::string("PK\x01\x02", 4),
                                  std::string("\x7F"
                                              "EL",
                                              3)}) {
    const auto unpacked = unpack(body);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), invalid_binary_format);
  }
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(Archive, ReportsADamagedArchive) {
  // The last argument stores the entry without compression, so the launcher's text stands readable
  // in the archive and can be found and changed below.
  std::string body = make_zip({{"velmoria-launcher", launcher_bytes, executable_file}}, true);
  // A ZIP archive keeps its directory at the end, so half of the body has lost it and cannot be
  // opened at all.
  const auto cut = unpack(body.substr(0, body.size() / 2));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("The update archive cannot be read: ")) << cut.error();

  // Content changed after the archive was made: the entry's checksum no longer fits.
  const auto at = body.find(" new launcher");
  ASSERT_NE(at, std::string::npos);
  // `at` is the blank before "new", so this turns 'n' into 'N'. The length stays the same and the
  // archive still opens; the damage shows only once the entry has been read and its checksum
  // compared.
  body[at + 1] = 'N';
  const auto changed = unpack(body);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(),
            "Could not unpack \"velmoria-launcher\" from the update archive: CRC error");
  // This failure comes while writing, after the folder was made, so the folder has to be removed
  // again.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(Archive, AnEntryMustHoldExactlyTheDataItDeclares) {
  const std::string data(100000, 'z');
  struct Case {
    bool stored;
    std::uint32_t declared;
    std::string error;
  };
  const std::string unpacking = "Could not unpack \"game-data/blob.bin\" from the update archive: ";
  // The blob really holds 100000 bytes. Declaring 99999 or 100001 shows that a difference of one
  // byte is enough in either direction, and declaring 10 is tried on compressed and on stored
  // data. The launcher comes first and is sound, yet nothing of it may remain.
  for (const Case& c : {
           Case{false, 10, unpacking + "it holds more data than the 10 bytes it declares"},
           Case{true, 10, unpacking + "it holds more data than the 10 bytes it declares"},
           Case{false, 99999, unpacking + "it holds more data than the 99999 bytes it declares"},
           Case{false, 100001, unpacking + "it holds less data than the 100001 bytes it declares"},
       }) {
    const std::string body = velmoria::testing::with_declared_size(
        make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                  {"game-data/blob.bin", data, plain_file}},
                 c.stored),
        "game-data/blob.bin", c.declared);
    const auto unpacked = unpack(body);
    ASSERT_FALSE(unpacked) << c.error;
    EXPECT_EQ(unpacked.error(), c.error);
    EXPECT_TRUE(fs::is_empty(temp.path())) << c.error;
  }
}

TEST_F(Archive, RefusesAnArchiveThatWouldUnpackToMoreThanTheLimitBeforeWritingAnything) {
  // Half a megabyte of zeros squeezes into a few hundred bytes.
  const std::string zeros(512 * 1024, '\0');
  const std::string body = make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                                     {"game-data/a.bin", zeros, plain_file},
                                     {"game-data/", "", folder_mode},
                                     {"game-data/b.bin", zeros, plain_file}});
  // Shows that the limit applies to the unpacked size: the archive itself is far below it.
  ASSERT_LT(body.size(), 10000u);
  // 17 bytes of launcher and twice 524288 zeros make 1048593. The folder entry adds nothing.
  const std::uint64_t total = launcher_bytes.size() + 2 * zeros.size();

  UnpackRequest lowered = request();
  // One byte below the total is refused, and the total itself is accepted further down, so the
  // limit is the largest size still allowed.
  lowered.size_limit = total - 1;
  const auto refused = unpack_package(body, lowered);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The update archive would unpack to more than the limit of " +
                                 std::to_string(total - 1) + " bytes");
  EXPECT_TRUE(fs::is_empty(temp.path()));

  lowered.size_limit = total;
  const auto unpacked = unpack_package(body, lowered);
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(fs::file_size(unpacked->folder / "game-data/b.bin"), zeros.size());

  // What a small archive found by fuzzing would have written, declared: over
  // the standing limit of 2 GiB.
  const std::string bomb = velmoria::testing::with_declared_size(
      make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                {"game-data/a.bin", zeros, plain_file}}),
      "game-data/a.bin", 2'147'483'716u - static_cast<std::uint32_t>(launcher_bytes.size()));
  const auto too_large = unpack(bomb);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(),
            "The update archive would unpack to more than the limit of 2147483648 bytes");
}

TEST_F(Archive, RefusesTwoEntriesOfTheSameName) {
  // "./velmoria-launcher" names the same path once the "." is dropped. The letter case is equal,
  // so the check for case does not apply; the second file is refused when it is created, because
  // an existing file is not overwritten. A folder, in contrast, may be named twice.
  const auto unpacked = unpack(make_zip({{"velmoria-launcher", launcher_bytes, executable_file},
                                         {"./velmoria-launcher", "second", executable_file}}));
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(),
            "Could not unpack \"./velmoria-launcher\" from the update archive: File exists (os "
            "error 17)");
}

}  // namespace
}  // namespace velmoria::update
