// Files on POSIX: atomic writes and copies, modes, fresh files, reads and tree removal.
#include "platform/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace velmoria::platform {
namespace {

using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;
namespace fs = std::filesystem;

// The mask can be read only by setting it, so it is set to 0 and put straight back. A file another
// thread creates between the two calls would get its mode unmasked.
mode_t mode_of_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Counts direct entries only, without "." and "..". A link counts as one entry even when it
// dangles, so a temporary file left behind shows up as one too many.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(Files, AtomicWriteReplacesWholeAndKeepsNoTemporaryFile) {
  TempDir folder;
  const auto file = folder / "settings.json";
  ASSERT_TRUE(write_file_atomically(file, "first").has_value());
  ASSERT_TRUE(write_file_atomically(file, "second, longer").has_value());
  EXPECT_EQ(read_text(file), "second, longer");
  // One entry means the second write took over the first file's name and left no temporary file
  // beside it.
  EXPECT_EQ(entries_in(folder.path()), 1u);

  // The parent folder is not created on the way: the write fails with the system's own text for
  // ENOENT.
  const auto failed = write_file_atomically(folder / "missing-folder/file", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
}

// Uses lstat, so a link at the path reports its own mode and not its target's. The mask 07777
// drops the file type but keeps setuid, setgid and sticky beside the nine permission bits. A
// failed lstat is recorded as a test failure and yields 0, as `info` starts zeroed.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Sets the process's umask for one test and restores it afterwards.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new mask and saves the old one.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  // A copy would put the old mask back when it ended, while the first object's scope still relies
  // on the new one.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

TEST(Files, AtomicWriteGivesOurOwnModeWhateverWasAtThePath) {
  const struct {
    const char* name;
    mode_t mask;
    std::optional<mode_t> old_file;     // a file of this mode at the path
    std::optional<mode_t> link_target;  // a link at the path to a file of this mode
    // 0644 less the umask's bits, whatever the old file or link target had: 0644 & ~077 is 0600.
    // With a umask of 0 it stays 0644, so a target's 0666 is not taken over.
    mode_t expected;
  } cases[] = {
      {"nothing there", 022, std::nullopt, std::nullopt, 0644},
      {"nothing there, a strict umask", 077, std::nullopt, std::nullopt, 0600},
      {"an executable file", 022, 0755, std::nullopt, 0644},
      {"a setuid file", 022, 04755, std::nullopt, 0644},
      {"a private file", 022, 0600, std::nullopt, 0644},
      {"a link to a setuid file", 022, std::nullopt, 04755, 0644},
      {"a link to a world-writable file", 0, std::nullopt, 0666, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const auto file = folder / "launcher-usa.json";
    const auto target = folder / "elsewhere";
    if (c.old_file) {
      write_text(file, "old");
      // chmod sets the exact bits, which creation could not: the umask would cut them, and setuid
      // needs asking for.
      ASSERT_EQ(::chmod(file.c_str(), *c.old_file), 0);
    }
    if (c.link_target) {
      write_text(target, "target");
      ASSERT_EQ(::chmod(target.c_str(), *c.link_target), 0);
      fs::create_symlink(target, file);
    }
    // Set after the old file and link are in place, so it bears only on the write under test. It
    // ends with the iteration, before the next case sets up its files.
    const ScopedUmask mask(c.mask);
    ASSERT_TRUE(write_file_atomically(file, "new").has_value());
    // symlink_status does not follow links, so a link still at the path would fail here even
    // though its target is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(mode_of(file), c.expected);
    if (c.link_target) {
      // The link gave way; nothing was written through it.
      EXPECT_EQ(read_text(target), "target");
      // A chmod made through the link would show here, for instance as 04755 turned into 0644.
      EXPECT_EQ(mode_of(target), *c.link_target);
    }
  }
}

TEST(Files, AFreshFileReplacesWhatWasThereAndKeepsItsHandleWhenTheNameIsSwapped) {
  TempDir folder;
  const auto log = folder / "launcher-launch.log";
  write_text(folder / "victim", "victim's text");
  ASSERT_EQ(::chmod((folder / "victim").c_str(), 04755), 0);
  // A hard link and a symbolic one: neither target is truncated or written.
  fs::create_hard_link(folder / "victim", log);
  // A hard link shares the victim's inode, so truncating `log` in place would empty the victim
  // too. The text check on the victim near the end covers both this call and the one over the
  // symbolic link.
  auto over_hard_link = create_fresh_file(log);
  ASSERT_TRUE(over_hard_link.has_value()) << over_hard_link.error();
  fs::remove(log);
  fs::create_symlink(folder / "victim", log);
  auto file = create_fresh_file(log);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
  EXPECT_EQ(fs::file_size(log), 0u);
  // The expected mode follows the umask the tests run under: 0644 with 022, 0600 with 077.
  EXPECT_EQ(mode_of(log), 0644 & ~mode_of_umask());

  // The name is taken away and a link planted in its place: the handle still
  // writes and reads the file it made.
  fs::rename(log, folder / "moved.log");
  fs::create_symlink(folder / "victim", log);
  // The text is 19 bytes long with its line break; a short write would fail here.
  ASSERT_EQ(::write(file->get(), "through the handle\n", 19), 19);
  // The write leaves the descriptor's offset at 19, yet the whole text is expected, so the read
  // has to start at the beginning of the file.
  EXPECT_EQ(read_open_file(file->get()).value(), "through the handle\n");
  EXPECT_EQ(read_text(folder / "moved.log"), "through the handle\n");
  EXPECT_EQ(read_text(folder / "victim"), "victim's text");
  // Linux clears setuid when an unprivileged process writes to a file, so an unchanged 04755 is a
  // second sign that the victim was not touched.
  EXPECT_EQ(mode_of(folder / "victim"), 04755);
  EXPECT_EQ(entries_in(folder.path()), 3u);  // victim, moved.log, the planted link

  EXPECT_EQ(create_fresh_file(folder / "no" / "folder.log").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(read_open_file(-1).error(), "Bad file descriptor (os error 9)");
}

TEST(Files, AtomicCopyKeepsTheSourceModeAndLeavesNothingBehind) {
  TempDir folder;
  write_text(folder / "new", "new program");
  // This is mode 0740, which a newly created file would not get by default, so the check below can
  // tell a kept mode from a fresh one.
  fs::permissions(folder / "new", fs::perms::owner_all | fs::perms::group_read);
  write_text(folder / "target", "old program");
  ASSERT_TRUE(copy_file_atomically(folder / "new", folder / "target").has_value());
  EXPECT_EQ(read_text(folder / "target"), "new program");
  EXPECT_EQ(fs::status(folder / "target").permissions(),
            fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(entries_in(folder.path()), 2u);

  // A copy that fails for want of a source must leave the old target whole, not removed or
  // emptied.
  EXPECT_FALSE(copy_file_atomically(folder / "absent", folder / "target").has_value());
  EXPECT_EQ(read_text(folder / "target"), "new program");
}

TEST(Files, ReadFileReportsFoldersAndMissingFiles) {
  TempDir folder;
  EXPECT_EQ(read_file(folder / "absent").error(), "No such file or directory (os error 2)");
  // Linux lets a folder be opened for reading and fails only at the read, so an error there has to
  // be reported too, not taken for an empty file.
  EXPECT_EQ(read_file(folder.path()).error(), "Is a directory (os error 21)");
  // The length is given because a string built from the literal alone would stop at the zero byte
  // and hold just "a".
  write_text(folder / "bytes", std::string("a\0b", 3));
  EXPECT_EQ(read_file(folder / "bytes").value(), std::string("a\0b", 3));
}

TEST(Files, ExistenceFollowsLinksAndCountsFolders) {
  TempDir folder;
  fs::create_directories(folder / "a-folder");
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  fs::create_symlink(folder / "a-folder", folder / "link");
  EXPECT_TRUE(path_exists(folder / "a-folder"));
  EXPECT_TRUE(path_exists(folder / "link"));
  // The link itself is there, but its target is what counts.
  EXPECT_FALSE(path_exists(folder / "dangling"));
  EXPECT_FALSE(path_exists(folder / "absent"));
}

TEST(Files, RemoveTreeTakesEverythingAndNeverFollowsALink) {
  TempDir folder;
  write_text(folder / "kept" / "outside.txt", "not ours");
  write_text(folder / "tree" / "a" / "b" / "deep.txt", "deep");
  write_text(folder / "tree" / "top.txt", "top");
  fs::create_directories(folder / "tree" / "empty");
  // This link leads out of the tree to `kept`. Descending through it would delete outside.txt;
  // only the link itself may go.
  fs::create_directory_symlink(folder / "kept", folder / "tree" / "a" / "link");
  fs::create_symlink(folder / "nowhere", folder / "tree" / "dangling");

  ASSERT_TRUE(remove_tree(folder / "tree").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "tree")));
  EXPECT_EQ(read_text(folder / "kept" / "outside.txt"), "not ours");

  ASSERT_TRUE(remove_tree(folder / "kept" / "outside.txt").has_value());
  EXPECT_EQ(entries_in(folder / "kept"), 0u);
  // Nothing there, or a path through a file: nothing to remove.
  EXPECT_TRUE(remove_tree(folder / "absent").has_value());
  write_text(folder / "file", "x");
  // The system answers ENOTDIR here, not ENOENT; both have to count as success.
  EXPECT_TRUE(remove_tree(folder / "file" / "below").has_value());
  EXPECT_EQ(read_text(folder / "file"), "x");
}

TEST(Files, RemoveTreeRefusesATreeTooDeepToBeOursAndLeavesIt) {
  TempDir folder;
  fs::path deepest = folder / "tree";
  // The 300 levels add just 600 characters, far below Linux's path limit of 4096, so it is the
  // depth that is refused and not the length of the path.
  for (int level = 0; level < 300; ++level)
    deepest /= "d";
  fs::create_directories(deepest);
  const auto refused = remove_tree(folder / "tree");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "File name too long (os error 36)");
  EXPECT_TRUE(fs::is_directory(deepest));
  // Cleared with the standard library, since remove_tree has just refused this tree.
  fs::remove_all(folder / "tree");
}

TEST(Files, AppendAddsAtTheEndAndCreatesTheFile) {
  TempDir folder;
  const auto file = folder / "log";
  EXPECT_TRUE(append_to_file(file, "one\n"));
  EXPECT_TRUE(append_to_file(file, "two\n"));
  EXPECT_EQ(read_text(file), "one\ntwo\n");
  EXPECT_FALSE(append_to_file(folder.path(), "into a folder"));
}

TEST(Files, AppendNeverFollowsASymbolicLinkAtThePath) {
  TempDir folder;
  const auto target = folder / "someone-elses-file";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // append is tried.
  std::ofstream(target) << "theirs\n";
  std::filesystem::create_symlink(target, folder / "log");
  EXPECT_FALSE(append_to_file(folder / "log", "ours\n"));
  EXPECT_EQ(read_text(target), "theirs\n");
  // Nor is a link to a file that does not exist yet turned into one.
  std::filesystem::create_symlink(folder / "planted", folder / "dangling-log");
  EXPECT_FALSE(append_to_file(folder / "dangling-log", "ours\n"));
  // Opening a dangling link with a plain O_CREAT would create its target, which is what this rules
  // out.
  EXPECT_FALSE(std::filesystem::exists(folder / "planted"));
}

TEST(Files, RunningExecutableIsNotWritableUntilItEnds) {
  TempDir folder;
  const auto program = folder / "busy-program";
  // A private copy, so that the busy file is this test's own. copy_file carries the permissions
  // over, so the copy can be run.
  fs::copy_file(VELMORIA_PROCESS_PROBE, program);
  EXPECT_TRUE(check_writable(program).has_value());
  EXPECT_TRUE(check_writable(folder / "absent").has_value());

  SpawnRequest request;
  request.program = program.string();
  request.arguments = {"sleep:60000"};
  auto child = spawn(request);
  ASSERT_TRUE(child.has_value());
  // Linux refuses to open a running program's file for writing, with ETXTBSY. This is an EXPECT,
  // so the child is still killed below when it fails.
  EXPECT_EQ(check_writable(program).error(), "Text file busy (os error 26)");
  ASSERT_TRUE(child->kill().has_value());
  // kill only sends the signal. The file stays busy until the process has gone, so the last check
  // has to come after the wait.
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_TRUE(check_writable(program).has_value());
}

}  // namespace
}  // namespace velmoria::platform
