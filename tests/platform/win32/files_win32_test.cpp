// Files on Windows: Unicode names, sharing, links, private folders, owned handles.
#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::content_of;
using testing::win32::has_os_error_form;
using testing::win32::running_under_wine;
using testing::win32::TempFolder;
using testing::win32::utf8_path;

// Leaves others free to open, write, rename or delete the file while the handle is open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Counts direct children only, since directory_iterator neither descends nor yields the dot
// entries. A temporary file left beside its target would turn an expected 1 into 2.
int entries_in(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
    ++count;
  return count;
}

// OPEN_ALWAYS creates a missing file and opens an existing one without emptying it, so the tests
// can use this for new names and to hold files with content. The share mode binds others for as
// long as the returned handle lives, which is why callers keep it in a named variable. A refused
// open comes back as a handle whose valid() is false.
OwnedHandle open_with(const fs::path& path, DWORD access, DWORD share) {
  return OwnedHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Names the launcher meets in a user's folders: accents, Asian scripts, an emoji
// outside the basic plane.
const char* const unusual_name = "Spi\xC3\xA9l \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";

TEST(Win32Files, AtomicWriteReplacesWholeUnderUnicodeNamesAndLeavesNothingBehind) {
  TempFolder temp;
  const auto folder = temp / utf8_path(unusual_name);
  ASSERT_TRUE(create_folders(folder / "a" / "b"));
  const auto file = folder / "a" / "b" / utf8_path("einstellungen-\xC3\xA4.json");
  ASSERT_TRUE(write_file_atomically(file, "first"));
  // The length must be given: six letters, a NUL, CR and LF make nine bytes, and without it the
  // string would end at the NUL. The CR LF pair would show up any text-mode translation.
  ASSERT_TRUE(write_file_atomically(file, std::string("second\0\r\n", 9)));
  EXPECT_EQ(content_of(file), std::string("second\0\r\n", 9));
  // Two writes went through this folder, so a single entry means neither left a helper file
  // behind.
  EXPECT_EQ(entries_in(file.parent_path()), 1);
  // The module's own reader must return the same nine bytes, NUL included.
  EXPECT_EQ(read_file(file).value(), std::string("second\0\r\n", 9));
}

TEST(Win32Files, AFreshFileReplacesWhatWasThereAndReadsBackThroughItsHandle) {
  TempFolder temp;
  const auto log = temp / utf8_path("launcher-launch-\xC3\xA4.log");
  ASSERT_TRUE(write_file_atomically(log, "a longer log of an earlier launch\n"));
  // The attribute marks the old file. Emptying that file in place would keep it, so its absence
  // later shows that a new file took the name.
  ASSERT_TRUE(SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_HIDDEN));
  auto file = create_fresh_file(log);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(content_of(log), "");
  // A failed query returns INVALID_FILE_ATTRIBUTES, which has every bit set, so it fails this
  // check instead of passing as "not hidden".
  EXPECT_EQ(GetFileAttributesW(log.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(entries_in(temp.path()), 1);

  // Written at the handle's position, read from the start whatever it is.
  DWORD written = 0;
  // "one\r\n" is five bytes and "two\n" four, so the handle's position stands at 9, the end of the
  // file, when the reads begin.
  ASSERT_TRUE(WriteFile(file->get(), "one\r\ntwo\n", 9, &written, nullptr));
  EXPECT_EQ(read_open_file(file->get()).value_or("<refused>"), "one\r\ntwo\n");
  // The same text a second time shows that the first read did not change what a later one sees.
  EXPECT_EQ(read_open_file(file->get()).value_or("<refused>"), "one\r\ntwo\n");
  // Readers by name are not locked out while the handle is open.
  EXPECT_EQ(content_of(log), "one\r\ntwo\n");

  // The folder "no" does not exist, and Windows reports that as a missing path, not as a missing
  // file.
  const auto no_folder = create_fresh_file(temp / "no" / "such.log");
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(has_os_error_form(no_folder.error(), ERROR_PATH_NOT_FOUND)) << no_folder.error();
}

TEST(Win32Files, AtomicCopyReplacesTheDestinationAndLeavesNothingBehind) {
  TempFolder temp;
  const auto source = temp / utf8_path("neu-\xC3\xB1.exe");
  const auto destination = temp / "target" / "launcher.exe";
  ASSERT_TRUE(write_file_atomically(source, "MZ new"));
  ASSERT_TRUE(create_folders(destination.parent_path()));
  // The old content is longer than the new, 18 bytes against 6, so a copy that only wrote over the
  // beginning would leave a visible tail.
  ASSERT_TRUE(write_file_atomically(destination, "MZ old, and longer"));
  ASSERT_TRUE(copy_file_atomically(source, destination));
  EXPECT_EQ(content_of(destination), "MZ new");
  EXPECT_EQ(entries_in(destination.parent_path()), 1);

  // A source that cannot be opened must fail without touching the destination, which still holds
  // the earlier copy below.
  const auto missing = copy_file_atomically(temp / "missing.exe", destination);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(has_os_error_form(missing.error(), ERROR_FILE_NOT_FOUND)) << missing.error();
  EXPECT_EQ(content_of(destination), "MZ new");
}

TEST(Win32Files, CopyReplacingOverwritesInPlace) {
  TempFolder temp;
  ASSERT_TRUE(write_file_atomically(temp / "a", "new"));
  // Seven old bytes against three new ones: without truncation the result would be "new old".
  ASSERT_TRUE(write_file_atomically(temp / "b", "old old"));
  ASSERT_TRUE(copy_file_replacing(temp / "a", temp / "b"));
  EXPECT_EQ(content_of(temp / "b"), "new");
}

TEST(Win32Files, AppendAddsAtTheEndWhileOthersHoldTheFile) {
  TempFolder temp;
  const auto log = temp / utf8_path("launcher-debug-\xC3\xA4.log");
  // The first append also has to create the file, since nothing is there yet.
  ASSERT_TRUE(append_to_file(log, "one\n"));
  {
    // Another writer with its own position at the start: our records still go
    // to the end, and neither of us is locked out.
    const OwnedHandle other = open_with(log, GENERIC_WRITE | GENERIC_READ, share_all);
    ASSERT_TRUE(other.valid());
    EXPECT_TRUE(append_to_file(log, "two\n"));
    DWORD written = 0;
    // This handle has neither read nor written, so its position is still 0 and the three bytes
    // land on "one", although the file has grown to eight bytes since. The next append must go
    // after "two\n" all the same.
    ASSERT_TRUE(WriteFile(other.get(), "ONE", 3, &written, nullptr));
    EXPECT_TRUE(append_to_file(log, "three\n"));
  }
  EXPECT_EQ(content_of(log), "ONE\ntwo\nthree\n");
}

TEST(Win32Files, AppendIsDroppedWhileAnotherProgramHoldsTheFileExclusively) {
  TempFolder temp;
  const auto log = temp / "launcher-debug.log";
  ASSERT_TRUE(append_to_file(log, "kept\n"));
  {
    // Share mode 0 refuses other opens for reading, writing or deleting until the block ends and
    // the handle closes.
    const OwnedHandle exclusive = open_with(log, GENERIC_READ, 0);
    ASSERT_TRUE(exclusive.valid());
    EXPECT_FALSE(append_to_file(log, "dropped\n"));
  }
  EXPECT_TRUE(append_to_file(log, "again\n"));
  // The refused record is lost, not kept for later: the next append that succeeds writes its own
  // text only.
  EXPECT_EQ(content_of(log), "kept\nagain\n");
}

TEST(Win32Files, AppendNeverWritesThroughALinkAtThePath) {
  TempFolder temp;
  ASSERT_TRUE(write_file_atomically(temp / "target.txt", "untouched"));
  // The link counts as made only if the call succeeds and the entry carries the reparse attribute.
  // INVALID_FILE_ATTRIBUTES has that bit set too, so a name that does not exist would pass the
  // second condition, and the third is there to catch it.
  if (!CreateSymbolicLinkW((temp / "launcher-debug.log").c_str(), (temp / "target.txt").c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !(GetFileAttributesW((temp / "launcher-debug.log").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
      GetFileAttributesW((temp / "launcher-debug.log").c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Wine answers success and makes nothing.
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  // Both halves matter: the append must report failure, and the file the link points to must keep
  // its text.
  EXPECT_FALSE(append_to_file(temp / "launcher-debug.log", "planted\n"));
  EXPECT_EQ(content_of(temp / "target.txt"), "untouched");
}

TEST(Win32Files, ReadFailuresCarryTheSystemCode) {
  TempFolder temp;
  // The folder exists and the file does not, which gives ERROR_FILE_NOT_FOUND. The second case
  // lacks the folder itself and must give the other code, so the two stay distinguishable in the
  // message.
  const auto missing = read_file(temp / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(has_os_error_form(missing.error(), ERROR_FILE_NOT_FOUND)) << missing.error();
  const auto no_folder = read_file(temp / "no" / "such.json");
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(has_os_error_form(no_folder.error(), ERROR_PATH_NOT_FOUND)) << no_folder.error();
}

TEST(Win32Files, WritabilityCheckReportsTheSharingViolation) {
  TempFolder temp;
  const auto executable = temp / "velmoria-launcher.exe";
  ASSERT_TRUE(write_file_atomically(executable, "MZ"));
  EXPECT_TRUE(check_writable(executable));
  // Nothing at the path is no obstacle to writing, so a missing file passes the check.
  EXPECT_TRUE(check_writable(temp / "not-there.exe"));
  {
    // As a running program holds its executable: others may read, never write.
    const OwnedHandle running = open_with(executable, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(running.valid());
    const auto refused = check_writable(executable);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(has_os_error_form(refused.error(), ERROR_SHARING_VIOLATION)) << refused.error();
    // The sentence before the code is the system's own text, so the exact wording is compared only
    // outside Wine. The code itself has been checked for both just above.
    if (!running_under_wine()) {
      EXPECT_EQ(refused.error(),
                "The process cannot access the file because it is being used by another "
                "process. (os error 32)");
    }
  }
  // The block has closed the holding handle, so the refusal must not outlast it.
  EXPECT_TRUE(check_writable(executable));
}

TEST(Win32Files, RemoveTreeTakesUnicodeTreesAndReportsAFileAnotherProgramHolds) {
  TempFolder temp;
  const auto tree = temp / utf8_path(unusual_name);
  const auto held = tree / "a" / utf8_path("\xC3\xA4.log");
  ASSERT_TRUE(create_folders(tree / "a" / "empty"));
  ASSERT_TRUE(write_file_atomically(held, "log"));
  ASSERT_TRUE(write_file_atomically(tree / "top.txt", "top"));
  {
    // Held as a program holds its log without letting anyone delete it.
    const OwnedHandle holder = open_with(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.valid());
    // Deleting needs delete access, which the holder's share mode does not grant, hence the
    // sharing violation. Only the held file is checked afterwards: what a refused removal leaves
    // of the rest of the tree is not laid down here.
    const auto refused = remove_tree(tree);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(has_os_error_form(refused.error(), ERROR_SHARING_VIOLATION)) << refused.error();
    EXPECT_EQ(content_of(held), "log");
  }
  ASSERT_TRUE(remove_tree(tree)) << remove_tree(tree).error();
  EXPECT_FALSE(path_exists(tree));
  // A tree that is already gone counts as removed, so a caller may repeat the call.
  EXPECT_TRUE(remove_tree(tree));
}

TEST(Win32Files, FoldersAreCreatedWithTheirAncestorsAndAFileInTheWayIsAnError) {
  TempFolder temp;
  const auto deep = temp / utf8_path(unusual_name) / "x" / utf8_path("\xC3\xBC");
  ASSERT_TRUE(create_folders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  // Folders that already exist are a success, not an error.
  EXPECT_TRUE(create_folders(deep));
  ASSERT_TRUE(write_file_atomically(temp / "file", ""));
  // A plain file stands where a folder is needed. The test requires some system code in the
  // message but does not fix which one.
  const auto blocked = create_folders(temp / "file" / "below");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("(os error "), std::string::npos);
}

TEST(Win32Files, ExistenceCountsFilesAndFolders) {
  TempFolder temp;
  // An empty file exists as much as a full one.
  ASSERT_TRUE(write_file_atomically(temp / utf8_path("\xC3\xA4.iso"), ""));
  EXPECT_TRUE(path_exists(temp / utf8_path("\xC3\xA4.iso")));
  EXPECT_TRUE(path_exists(temp.path()));
  EXPECT_FALSE(path_exists(temp / "missing"));
}

TEST(Win32Files, PrivateFolderGrantsOnlyItsUser) {
  TempFolder temp;
  const auto folder = temp / utf8_path("velmoria-\xC3\xA4-updater");
  // The result has two layers: an error, or a bool that says whether this call made the folder. It
  // is compared with true and false because an expected holding false still converts to true, so
  // ASSERT_TRUE alone could not tell a new folder from one that was already there.
  ASSERT_EQ(create_private_folder(folder), true);
  EXPECT_EQ(create_private_folder(folder), false);
  const auto below_file = create_private_folder(temp / "no" / "parent");
  ASSERT_FALSE(below_file);
  EXPECT_TRUE(has_os_error_form(below_file.error(), ERROR_PATH_NOT_FOUND)) << below_file.error();

  if (running_under_wine())
    GTEST_SKIP() << "Wine keeps no protected access list on folders";
  // GetNamedSecurityInfoW points acl into the descriptor it allocates. Only the descriptor is
  // freed, and only after the last use of acl.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(static_cast<LONG>(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                    &acl, nullptr, &descriptor)),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // A protected list takes no inheritable entries from the parent folder. Together with the count
  // of one entry below, this means a single grant and nothing added from above.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  // A null list would mean full access for everyone, the opposite of private, and the next line
  // reads through the pointer.
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(acl->AceCount, 1);
  LocalFree(descriptor);
}

TEST(Win32Files, NewFileNeverOpensAnExistingEntry) {
  TempFolder temp;
  const auto path = temp / utf8_path("grendo-\xE6\x97\xA5.exe");
  ASSERT_TRUE(write_new_file(path, "MZ first", true));
  EXPECT_EQ(content_of(path), "MZ first");
  // The refusal has to come from the creation itself, as ERROR_FILE_EXISTS, and the first content
  // must survive it.
  const auto again = NewFile::create(path, false);
  ASSERT_FALSE(again);
  EXPECT_TRUE(has_os_error_form(again.error(), ERROR_FILE_EXISTS)) << again.error();
  // A folder at the path is an existing entry too. Only the failure is checked here, not its code.
  EXPECT_FALSE(NewFile::create(temp.path(), false));
  EXPECT_EQ(content_of(path), "MZ first");

  auto file = NewFile::create(temp / "parts.bin", false);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("ab"));
  // The open file passes to the new object and writing goes on where it stopped: "ab" before the
  // move and "cd" after it give "abcd".
  NewFile moved = std::move(*file);
  ASSERT_TRUE(moved.write("cd"));
  EXPECT_TRUE(moved.close());
  // A second close has no open file left and reports failure, unlike OwnedHandle::close, which
  // succeeds on an empty handle.
  EXPECT_FALSE(moved.close());
  EXPECT_EQ(content_of(temp / "parts.bin"), "abcd");
}

TEST(Win32OwnedHandle, AFailedOpenIsNoHandleAndCloseSaysWhetherItClosed) {
  TempFolder temp;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE and not as null, and the owner must treat
  // that value as holding nothing.
  OwnedHandle missing(CreateFileW((temp / "no-folder" / "file.txt").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.get(), no_native_handle);
  // With nothing to close, nothing can fail, so the answer is success.
  EXPECT_TRUE(missing.close());

  OwnedHandle held = open_with(temp / "held.txt", GENERIC_WRITE, 0);
  ASSERT_TRUE(held.valid());
  // Share mode 0 makes a second open fail while the first handle is alive. The rest of the test
  // uses this to see whether a handle has really been closed.
  EXPECT_FALSE(open_with(temp / "held.txt", GENERIC_WRITE, 0).valid());
  // Resetting to the failure value must close the old handle as well as empty the owner. If it
  // only forgot the handle, the next exclusive open would be refused.
  held.reset(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(held.valid());
  OwnedHandle again = open_with(temp / "held.txt", GENERIC_WRITE, 0);
  ASSERT_TRUE(again.valid());
  EXPECT_TRUE(again.close());
  EXPECT_FALSE(again.valid());
  // The name can be opened exclusively once more, so close() released the file and did not merely
  // clear the owner.
  EXPECT_TRUE(open_with(temp / "held.txt", GENERIC_WRITE, 0).valid());
}

}  // namespace
}  // namespace velmoria::platform
