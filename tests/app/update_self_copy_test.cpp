// The self-update's second half: copying trees, replacing the executable, relaunching.
#include "app/update_self_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "support/test_support.hpp"

namespace velmoria::app {
namespace {

using velmoria::testing::log_lines_without_times;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This text serves twice: the recorded effects return it as their made-up copy failure, and the
// tests with real processes expect it from the real copy. On Linux error 26 is ETXTBSY, which the
// system reports when a file that is being executed is opened for writing.
constexpr std::string_view busy = "Text file busy (os error 26)";

// Polls until the condition holds or the (generous) limit has passed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 30s) {
  // The steady clock keeps the limit independent of changes to the wall clock during a run.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition())
      return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look after the deadline, so a condition that came true during the final 20 ms sleep
  // still counts, and a limit of zero still checks once.
  return condition();
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// symlink_status looks at the entry itself. fs::status would follow the link and describe its
// target, so a link to a file would look like a plain file here.
bool is_link(const fs::path& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

// ---------------------------------------------------------------------------
// Tree copy

class CopyTree : public ::testing::Test {
 protected:
  // The fixture only names the two folders and creates neither, so a test can start with a missing
  // source or destination.
  fs::path source() const { return folder / "source"; }
  fs::path destination() const { return folder / "destination"; }
  TempDir folder;
};

TEST_F(CopyTree, CopiesNestedFoldersReplacesFilesAndDeletesNothing) {
  write_text(source() / "top.txt", "new top");
  write_text(source() / "a/b/c/deep.txt", "deep");
  write_text(source() / "a/sibling.txt", "sibling");
  // An empty folder holds no file whose copy would bring it along, so it arrives only if folders
  // are created in their own right.
  fs::create_directories(source() / "empty");
  // The old content is longer than the new one, so a copy that overwrote the file without cutting
  // it off would leave a visible tail.
  write_text(destination() / "top.txt", "old top, longer than the new one");
  write_text(destination() / "a/only-here.txt", "kept");
  write_text(destination() / "unrelated/file.txt", "kept too");

  ASSERT_TRUE(copy_tree(source(), destination()).has_value());

  EXPECT_EQ(read_text(destination() / "top.txt"), "new top");
  EXPECT_EQ(read_text(destination() / "a/b/c/deep.txt"), "deep");
  EXPECT_EQ(read_text(destination() / "a/sibling.txt"), "sibling");
  EXPECT_TRUE(fs::is_directory(destination() / "empty"));
  EXPECT_EQ(read_text(destination() / "a/only-here.txt"), "kept");
  EXPECT_EQ(read_text(destination() / "unrelated/file.txt"), "kept too");
  // The source still has its file afterwards: the tree is copied, not moved.
  EXPECT_EQ(read_text(source() / "top.txt"), "new top");
}

TEST_F(CopyTree, CreatesTheDestinationWithItsMissingParents) {
  write_text(source() / "file.txt", "content");
  // Three levels are missing here, the destination folder itself and two below it, so creating a
  // single folder would not be enough.
  const auto deep = destination() / "one/two";
  ASSERT_TRUE(copy_tree(source(), deep).has_value());
  EXPECT_EQ(read_text(deep / "file.txt"), "content");
}

TEST_F(CopyTree, CopiesLinksAsFilesAndNeverEntersThemAsFolders) {
  write_text(folder / "outside/secret.txt", "outside the package");
  write_text(folder / "outside-file.txt", "linked content");
  write_text(source() / "plain.txt", "plain");
  // Three kinds of link behave differently: one to a folder outside the source, one to a file
  // outside it, and one whose target does not exist. None of them makes copy_tree report an error.
  fs::create_directory_symlink(folder / "outside", source() / "linked-folder");
  fs::create_symlink(folder / "outside-file.txt", source() / "linked-file");
  fs::create_symlink(folder / "nowhere", source() / "dangling");

  ASSERT_TRUE(copy_tree(source(), destination()).has_value());

  EXPECT_EQ(read_text(destination() / "plain.txt"), "plain");
  // The linked folder's copy fails as a file copy does and is passed over.
  EXPECT_FALSE(fs::exists(fs::symlink_status(destination() / "linked-folder")));
  // Checked at the top level as well, in case the linked folder's content were spilled into the
  // destination without its folder.
  EXPECT_FALSE(fs::exists(destination() / "secret.txt"));
  // A link to a file arrives as a file with the linked content.
  EXPECT_FALSE(is_link(destination() / "linked-file"));
  EXPECT_EQ(read_text(destination() / "linked-file"), "linked content");
  // symlink_status matters here: a plain fs::exists follows the link and would answer false even
  // if the dangling link had been copied as a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(destination() / "dangling")));
}

TEST_F(CopyTree, PassesOverAFileThatCannotBeReplaced) {
  write_text(source() / "blocked.txt", "new");
  write_text(source() / "free.txt", "free");
  write_text(source() / "sub/inner.txt", "inner");
  // A folder where the package has a file: that copy fails, the rest goes on.
  write_text(destination() / "blocked.txt/held.txt", "held");

  // Success is returned although one file could not be written. A failed file copy is not passed
  // on to the caller, unlike the folder errors in the next test.
  ASSERT_TRUE(copy_tree(source(), destination()).has_value());

  EXPECT_EQ(read_text(destination() / "blocked.txt/held.txt"), "held");
  EXPECT_EQ(read_text(destination() / "free.txt"), "free");
  EXPECT_EQ(read_text(destination() / "sub/inner.txt"), "inner");
}

// Folder errors end the copy and come back as text, in contrast to failed files, which are passed
// over. The four cases place the obstacle at the source, at the destination, above the destination
// and at a subfolder.
TEST_F(CopyTree, StopsWithTheSystemsErrorAtAFolderItCannotCreateOrList) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> source_files;
    std::vector<std::pair<std::string, std::string>> destination_files;
    std::string destination;  // relative to the case's folder
    std::string error;
  };
  // The expected texts carry the Linux error numbers: 2 is ENOENT for a missing path, 20 is
  // ENOTDIR for a file standing where a folder is needed. In the last case the destination folder
  // itself is fine and the failure comes one level down, at `sub`.
  const std::vector<Case> cases = {
      {"source missing", {}, {}, "destination", "No such file or directory (os error 2)"},
      {"destination is a file",
       {{"source/file.txt", "new"}},
       {{"destination", "a file"}},
       "destination",
       "Not a directory (os error 20)"},
      {"destination below a file",
       {{"source/file.txt", "new"}},
       {{"destination", "a file"}},
       "destination/inner",
       "Not a directory (os error 20)"},
      {"subfolder blocked by a file",
       {{"source/sub/file.txt", "new"}},
       {{"destination/sub", "a file"}},
       "destination",
       "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    for (const auto& [path, content] : c.source_files)
      write_text(root / path, content);
    for (const auto& [path, content] : c.destination_files)
      write_text(root / path, content);

    const auto copied = copy_tree(root / "source", root / c.destination);

    // This has to be an ASSERT, because reading error() from a result that holds a value is
    // undefined. It ends the whole test, so later cases do not run after a failure here.
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error(), c.error);
    // The file in the way must keep its content: the copy may not remove it to make room for a
    // folder. For the missing source both lists are empty and these loops check nothing.
    for (const auto& [path, content] : c.destination_files)
      EXPECT_EQ(read_text(root / path), content) << path;
    for (const auto& [path, content] : c.source_files)
      EXPECT_EQ(read_text(root / path), content) << path;
  }
}

// Neither folder exists at the start. The copy fails because the source cannot be listed, yet the
// destination is there afterwards, which pins the order of the two steps and their side effect on
// failure.
TEST_F(CopyTree, CreatesTheDestinationBeforeListingTheSource) {
  EXPECT_FALSE(copy_tree(source(), destination()).has_value());
  EXPECT_TRUE(fs::is_directory(destination()));
}

// ---------------------------------------------------------------------------
// Quoted form of folders in the records

TEST(SelfCopyQuotedFolder, DoublesBackslashesAndEscapesQuotes) {
  // The raw strings show the characters as they are. In `a\"b` the backslash becomes two and the
  // quote gains one of its own, giving three backslashes before the quote. Escaping quotes first
  // and then doubling all backslashes would give four. An empty folder still yields a pair of
  // quotes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/velmoria", R"("/opt/velmoria")"},
      {R"(C:\Games\Launcher)", R"("C:\\Games\\Launcher")"},
      {R"(\\server\share)", R"("\\\\server\\share")"},
      {R"(/odd "name")", R"("/odd \"name\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {"", R"("")"},
  };
  for (const auto& [folder, quoted] : cases)
    EXPECT_EQ(quoted_folder(folder), quoted) << folder;
}

// ---------------------------------------------------------------------------
// The self-copy sequence with its waiting, relaunching and ending recorded

struct Relaunch {
  fs::path program;
  fs::path working_dir;
  // Equality lets a whole vector of relaunches be compared in one expectation, which checks their
  // number along with program and folder.
  friend bool operator==(const Relaunch&, const Relaunch&) = default;
};

// A package beside an installation, and the effects of a run recorded instead
// of carried out. The executable copy fails for the first `failing_attempts`.
class SelfCopyWorld {
 public:
  // Both executables exist from the start, with different contents so a test can tell which one
  // ended up in the installation. The installed one is required: without a launcher in the target
  // folder the self-copy falls back before its first attempt.
  SelfCopyWorld() {
    write_text(package_exe(), "new launcher");
    fs::permissions(package_exe(), fs::perms::owner_all);
    write_text(target_exe(), "old launcher");
  }

  fs::path root() const { return folder_.path(); }
  fs::path package() const { return folder_ / "package"; }
  fs::path install() const { return folder_ / "install"; }
  fs::path package_exe() const { return package() / "velmoria-launcher"; }
  fs::path target_exe() const { return install() / "velmoria-launcher"; }

  // Test tables are written before the temporary folder exists, so they use the mark <root>, which
  // is filled in here with the path of this world's folder.
  std::string expand(std::string_view text) const {
    return replace_all(std::string(text), "<root>", root().string());
  }

  // The callbacks keep a pointer to this object, so it has to stay in place and outlive the
  // effects it hands out.
  SelfCopyEffects effects() {
    SelfCopyEffects effects;
    effects.log = [this](std::string_view message) { records.emplace_back(message); };
    effects.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    effects.replace_executable =
        [this](const fs::path& source, const fs::path& target) -> std::expected<void, std::string> {
      // The attempt is recorded before the outcome is decided, so the size of `copies` is the
      // number of the current attempt, counted from 1. With failing_attempts at 4, calls 1 to 4
      // return the busy error and call 5 copies.
      copies.emplace_back(source, target);
      if (static_cast<int>(copies.size()) <= failing_attempts)
        return std::unexpected(std::string(busy));
      // The attempt that succeeds does a real copy, so tests can check the content of the
      // installed executable and not just the records.
      return platform::copy_file_atomically(source, target);
    };
    effects.relaunch = [this](const fs::path& program, const fs::path& working_dir) {
      relaunches.push_back({program, working_dir});
    };
    // The exit code is stored and control returns, since really ending the process would take the
    // test program with it. A run that relaunches therefore still gets to return its SelfCopyEnd.
    effects.exit_process = [this](int code) { exit_codes.push_back(code); };
    return effects;
  }

  // The ordinary arrangement: the running executable lies in the package and the current directory
  // is the installation, which makes them the source and the target of the copy.
  SelfCopyEnd run() { return update_self_copy(package_exe(), install(), effects()); }

  // The records every run that gets as far as comparing the folders begins with.
  std::vector<std::string> opening_records() const {
    // The paths are put between quotes as they are. That matches the quoted form of the records as
    // long as the temporary path contains no quote or backslash, which would be escaped there.
    return {"Update mode detected via /UPDATE flag.",
            "Updater temp_dir: \"" + package().string() + "\"",
            "Updater target_dir: \"" + install().string() + "\""};
  }

  // Zero lets the first attempt through. A test sets this before calling run().
  int failing_attempts = 0;
  std::vector<std::string> records;
  std::vector<std::chrono::milliseconds> pauses;
  // Holds failed attempts too, so its size is the number of attempts and its last entry is the
  // successful one, if there was one.
  std::vector<std::pair<fs::path, fs::path>> copies;
  std::vector<Relaunch> relaunches;
  std::vector<int> exit_codes;

 private:
  TempDir folder_;
};

// Lists the records for attempts 5, 10, 15 and so on up to and including `up_to`. 10 gives two
// records, and anything below 5 gives none.
std::vector<std::string> waiting_records(int up_to) {
  std::vector<std::string> records;
  for (int attempt = 5; attempt <= up_to; attempt += 5)
    records.push_back("Waiting for old process lock (attempt " + std::to_string(attempt) +
                      "): " + std::string(busy));
  return records;
}

TEST(UpdateSelfCopy, RetriesTheExecutableCopyAndReportsEveryFifthFailure) {
  struct Case {
    int failing_attempts;
    int waiting_up_to;
  };
  // The cases sit around the multiples of five. Four failures are not reported at all; seven
  // report attempt 5 and succeed on attempt 8; twenty-nine report 5 to 25 and succeed on attempt
  // 30, the last one allowed.
  const std::vector<Case> cases = {{0, 0}, {4, 0}, {5, 5}, {7, 5}, {14, 10}, {29, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE("failing attempts: " + std::to_string(c.failing_attempts));
    // Each case needs a fresh world, because records, pauses and copies accumulate and the target
    // would already hold the new launcher.
    SelfCopyWorld world;
    world.failing_attempts = c.failing_attempts;
    write_text(world.package() / "scripts/run-usa.ps1", "new runner");

    EXPECT_EQ(world.run(), SelfCopyEnd::relaunched);

    const int succeeded_on = c.failing_attempts + 1;
    auto expected = world.opening_records();
    for (auto& record : waiting_records(c.waiting_up_to))
      expected.push_back(record);
    expected.push_back("Successfully copied new executable on attempt " +
                       std::to_string(succeeded_on));
    expected.push_back("Updating folder 'scripts'...");
    expected.push_back("Files updated successfully. Relaunching updated launcher...");
    EXPECT_EQ(world.records, expected);

    // There is one pause of 200 ms per attempt, the successful one included: no failures still
    // mean one pause, seven failures mean eight.
    EXPECT_EQ(world.pauses, std::vector<std::chrono::milliseconds>(
                                static_cast<std::size_t>(succeeded_on), 200ms));
    // An ASSERT, since back() on an empty vector in the next check would be undefined.
    ASSERT_EQ(world.copies.size(), static_cast<std::size_t>(succeeded_on));
    EXPECT_EQ(world.copies.back(), std::pair(world.package_exe(), world.target_exe()));
    EXPECT_EQ(read_text(world.target_exe()), "new launcher");
    EXPECT_EQ(read_text(world.install() / "scripts/run-usa.ps1"), "new runner");
    // The relaunch names the installed executable, not the package's, and starts it in the
    // installation folder.
    EXPECT_EQ(world.relaunches, (std::vector<Relaunch>{{world.target_exe(), world.install()}}));
    EXPECT_EQ(world.exit_codes, std::vector<int>{0});
  }
}

TEST(UpdateSelfCopy, GivesUpAfterThirtyAttemptsAndLeavesTheInstallationAlone) {
  SelfCopyWorld world;
  // One failure more than the largest case above, so the thirtieth attempt fails too and no
  // further one follows.
  world.failing_attempts = 30;
  write_text(world.package() / "scripts/run-usa.ps1", "new runner");
  write_text(world.package() / "README.md", "new readme");

  EXPECT_EQ(world.run(), SelfCopyEnd::fell_back);

  auto expected = world.opening_records();
  // Attempt 30 is itself a multiple of five, so it is reported as waiting, the sixth such record,
  // directly before the final failure record.
  for (auto& record : waiting_records(30))
    expected.push_back(record);
  expected.push_back("Failed to replace target executable within timeout.");
  EXPECT_EQ(world.records, expected);
  // Thirty pauses of 200 ms amount to six seconds of waiting in a real run before the updater
  // gives up.
  EXPECT_EQ(world.pauses.size(), 30u);
  EXPECT_EQ(world.copies.size(), 30u);
  EXPECT_EQ(read_text(world.target_exe()), "old launcher");
  // Folders and single files wait for the executable to be replaced. Otherwise a failed update
  // would leave new scripts beside the old launcher.
  EXPECT_FALSE(fs::exists(world.install() / "scripts"));
  EXPECT_FALSE(fs::exists(world.install() / "README.md"));
  EXPECT_TRUE(world.relaunches.empty());
  // Falling back neither relaunches nor exits; the caller gets control back together with the
  // result.
  EXPECT_TRUE(world.exit_codes.empty());
}

// The records are compared as a list, so the folder order is part of the expectation. LICENSE and
// README.md are copied without a record of their own.
TEST(UpdateSelfCopy, CopiesTheFoldersAndFilesThePackageHoldsInTheirFixedOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> package_files;  // relative to the package
    // Given in the order in which the records must appear. The package files in the cases are
    // deliberately listed in a different order, so creation order cannot produce the right result
    // by chance.
    std::vector<std::string> updated_folders;
  };
  const std::vector<Case> cases = {
      {"only scripts", {"scripts/run-usa.ps1"}, {"scripts"}},
      {"everything",
       {"LICENSES/third-party.txt", "branding/logo.png", "src/main.cpp", "tools/tool.ps1",
        "prototype/a/b.bin", "prototype-usa/p.bin", "scripts/run-usa.ps1",
        "game-data/data/file.bin", "LICENSE", "README.md"},
       {"game-data", "scripts", "prototype-usa", "prototype", "tools", "src", "branding",
        "LICENSES"}},
      {"a few",
       {"README.md", "LICENSES/l.txt", "tools/t.ps1", "game-data/g.bin"},
       {"game-data", "tools", "LICENSES"}},
      {"empty folder", {"branding/"}, {"branding"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelfCopyWorld world;
    for (const auto& file : c.package_files) {
      // A trailing slash in the table stands for an empty folder. Other entries become files whose
      // content names their own path, so a file copied to the wrong place would show.
      if (file.ends_with('/'))
        fs::create_directories(world.package() / file);
      else
        write_text(world.package() / file, "package " + file);
    }
    // The installation starts with files that some packages replace and with two that no package
    // here brings, the additional script and the private settings.
    write_text(world.install() / "scripts/run-usa.ps1", "old runner");
    write_text(world.install() / "scripts/installed-only.ps1", "installed only");
    write_text(world.install() / "private/launcher-usa.json", "{}");
    write_text(world.install() / "LICENSE", "old licence");
    write_text(world.install() / "README.md", "old readme");

    EXPECT_EQ(world.run(), SelfCopyEnd::relaunched);

    auto expected = world.opening_records();
    expected.push_back("Successfully copied new executable on attempt 1");
    for (const auto& folder : c.updated_folders)
      expected.push_back("Updating folder '" + folder + "'...");
    expected.push_back("Files updated successfully. Relaunching updated launcher...");
    EXPECT_EQ(world.records, expected);

    const auto in_package = [&](std::string_view file) {
      return std::ranges::find(c.package_files, file) != c.package_files.end();
    };
    for (const auto& file : c.package_files) {
      if (file.ends_with('/')) {
        EXPECT_TRUE(fs::is_directory(world.install() / file)) << file;
      } else {
        EXPECT_EQ(read_text(world.install() / file), "package " + file) << file;
      }
    }
    // What the installation held: replaced where the package brings it, kept otherwise.
    const std::vector<std::pair<std::string, std::string>> installed = {
        {"scripts/run-usa.ps1", "old runner"},
        {"scripts/installed-only.ps1", "installed only"},
        {"private/launcher-usa.json", "{}"},
        {"LICENSE", "old licence"},
        {"README.md", "old readme"}};
    for (const auto& [file, old_content] : installed) {
      EXPECT_EQ(read_text(world.install() / file),
                in_package(file) ? "package " + file : old_content)
          << file;
    }
    // No folder the package lacks is made up in the installation.
    for (const std::string_view folder : package_folders) {
      // `scripts` is left out because the installation was set up with it, so its presence says
      // nothing about what the update created.
      if (folder != "scripts" &&
          std::ranges::find(c.updated_folders, folder) == c.updated_folders.end()) {
        EXPECT_FALSE(fs::exists(world.install() / folder)) << folder;
      }
    }
  }
}

// Two obstacles at different depths: `scripts` exists but one of its subfolders is blocked, while
// `prototype` is blocked as a whole. `tools` and LICENSE come later in the order and show that the
// run carries on.
TEST(UpdateSelfCopy, AFolderThatCannotBeCopiedDoesNotStopTheNextOne) {
  SelfCopyWorld world;
  write_text(world.package() / "scripts/nested/run.ps1", "nested");
  write_text(world.package() / "prototype/p.bin", "prototype");
  write_text(world.package() / "tools/t.ps1", "tool");
  write_text(world.package() / "LICENSE", "licence");
  // A file in the way of a subfolder, and of a whole top-level folder.
  write_text(world.install() / "scripts/nested", "in the way");
  write_text(world.install() / "prototype", "in the way too");

  EXPECT_EQ(world.run(), SelfCopyEnd::relaunched);

  auto expected = world.opening_records();
  expected.push_back("Successfully copied new executable on attempt 1");
  expected.push_back("Updating folder 'scripts'...");
  // The record for `prototype` appears although none of its content can be copied, so an updating
  // record tells that a folder was attempted, not that it arrived.
  expected.push_back("Updating folder 'prototype'...");
  expected.push_back("Updating folder 'tools'...");
  expected.push_back("Files updated successfully. Relaunching updated launcher...");
  EXPECT_EQ(world.records, expected);
  EXPECT_EQ(read_text(world.install() / "scripts/nested"), "in the way");
  EXPECT_EQ(read_text(world.install() / "prototype"), "in the way too");
  EXPECT_EQ(read_text(world.install() / "tools/t.ps1"), "tool");
  EXPECT_EQ(read_text(world.install() / "LICENSE"), "licence");
  // A folder that failed changes neither the result nor the exit code; the new executable is in
  // place by then and is relaunched.
  EXPECT_EQ(world.exit_codes, std::vector<int>{0});
}

// Covers the ways to fall back before the first attempt. The executable and the current directory
// are passed as results that may hold an error, so the failure of either lookup can be simulated
// without provoking it in the system.
TEST(UpdateSelfCopy, FallsBackWithoutCopyingWhenItCannotKnowWhereToCopy) {
  using Place = std::expected<std::string, std::string>;
  const auto failure = [](const char* text) { return Place(std::unexpected(std::string(text))); };
  struct Case {
    const char* name;
    Place executable;
    Place current_directory;
    std::vector<std::string> records;
  };
  const std::string opening_temp = "Updater temp_dir: \"<root>/package\"";
  const std::string identical = "Target dir is identical to temp dir, aborting update self-copy.";
  // An executable path without a folder part falls back with no record beyond the opening one. In
  // the cases for the launcher's own folder, the record shows the path as it was given, while the
  // comparison sees through a trailing slash, dots and doubled separators.
  const std::vector<Case> cases = {
      {"executable unknown",
       failure("No such file or directory (os error 2)"),
       "<root>/install",
       {"Failed to get current_exe: No such file or directory (os error 2)"}},
      {"executable without a folder", "velmoria-launcher", "<root>/install", {}},
      {"current directory unknown",
       "<root>/package/velmoria-launcher",
       failure("Permission denied (os error 13)"),
       {"Failed to get current_dir: Permission denied (os error 13)"}},
      {"started in its own folder",
       "<root>/package/velmoria-launcher",
       "<root>/package",
       {opening_temp, "Updater target_dir: \"<root>/package\"", identical}},
      {"own folder with a trailing separator",
       "<root>/package/velmoria-launcher",
       "<root>/package/",
       {opening_temp, "Updater target_dir: \"<root>/package/\"", identical}},
      {"own folder with dot and doubled separators",
       "<root>/package/velmoria-launcher",
       "<root>/./package//.",
       {opening_temp, "Updater target_dir: \"<root>/./package//.\"", identical}},
      {"no installed launcher in the current directory",
       "<root>/package/velmoria-launcher",
       "<root>/elsewhere",
       {opening_temp, "Updater target_dir: \"<root>/elsewhere\"",
        "No installed launcher at \"<root>/elsewhere/velmoria-launcher\", aborting update "
        "self-copy."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelfCopyWorld world;
    write_text(world.package() / "scripts/run-usa.ps1", "new runner");
    write_text(world.package() / "README.md", "new readme");
    // This folder exists and has a README.md but no launcher, so a copy started in the wrong place
    // would overwrite a file that belongs to something else.
    write_text(world.root() / "elsewhere/README.md", "someone else's readme");
    // Fills in <root> for a path and passes an error through unchanged.
    const auto place = [&](const Place& p) -> std::expected<fs::path, std::string> {
      if (!p)
        return std::unexpected(p.error());
      return fs::path(world.expand(*p));
    };

    // Called directly because run() fixes both places to valid ones.
    EXPECT_EQ(update_self_copy(place(c.executable), place(c.current_directory), world.effects()),
              SelfCopyEnd::fell_back);

    std::vector<std::string> expected = {"Update mode detected via /UPDATE flag."};
    for (const auto& record : c.records)
      expected.push_back(world.expand(record));
    EXPECT_EQ(world.records, expected);
    // No pause and no copy attempt: the decision falls before the retry loop begins.
    EXPECT_TRUE(world.pauses.empty());
    EXPECT_TRUE(world.copies.empty());
    EXPECT_TRUE(world.relaunches.empty());
    EXPECT_TRUE(world.exit_codes.empty());
    EXPECT_EQ(read_text(world.target_exe()), "old launcher");
    EXPECT_FALSE(fs::exists(world.install() / "scripts"));
    EXPECT_EQ(read_text(world.root() / "elsewhere/README.md"), "someone else's readme");
    // No launcher may appear in a folder that did not already have one.
    EXPECT_FALSE(fs::exists(world.root() / "elsewhere/velmoria-launcher"));
  }
}

// ---------------------------------------------------------------------------
// The real effects

// A copy of the process probe running from `program`, so that file is busy.
class HeldExecutable {
 public:
  // The target's folder must already exist. If the probe cannot be started, value() throws and the
  // test fails. The constructor then waits until the file is no longer writable, because a test
  // that went on earlier could find the target still free. If that does not happen in time, held()
  // stays false.
  explicit HeldExecutable(const fs::path& program) {
    fs::copy_file(VELMORIA_PROCESS_PROBE, program, fs::copy_options::overwrite_existing);
    platform::SpawnRequest request;
    request.program = program.string();
    request.arguments = {"sleep:120000"};
    request.stdout_stream = platform::Stdio::null();
    child_ = platform::spawn(request).value();
    held_ = eventually([&] { return !platform::check_writable(program).has_value(); });
  }
  ~HeldExecutable() { release(); }
  // A copy would be a second owner that kills and waits for the same process.
  HeldExecutable(const HeldExecutable&) = delete;
  HeldExecutable& operator=(const HeldExecutable&) = delete;

  bool held() const { return held_; }
  // Waiting after the kill makes sure the process has ended before the function returns. Resetting
  // the child makes a second call harmless, so the destructor can follow an explicit release, and
  // it also ends the process when a failed ASSERT leaves a test early.
  void release() {
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
      child_.reset();
    }
  }

 private:
  std::optional<platform::Child> child_;
  bool held_ = false;
};

TEST(SelfCopyReplaceExecutable, ReplacesAFreeTargetAndRefusesOneThatRuns) {
  struct Case {
    const char* name;
    std::optional<std::string> old_content;  // none: no target yet
    bool running;
  };
  // The running case lists no old content because HeldExecutable puts the probe at the target
  // itself.
  const std::vector<Case> cases = {
      {"no target yet", std::nullopt, false},
      {"idle target", "old launcher", false},
      {"running target", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const auto source = folder / "package/velmoria-launcher";
    const auto target = folder / "install/velmoria-launcher";
    write_text(source, "new launcher");
    // The mode is 0750, with execute bits that a newly written file would not normally have, so
    // the later comparison shows that the mode came along with the content.
    fs::permissions(source, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directories(target.parent_path());
    if (c.old_content)
      write_text(target, *c.old_content);
    // Declared after the temporary folder, so it is destroyed first and the process has ended
    // before the folder goes away.
    std::optional<HeldExecutable> holder;
    if (c.running) {
      holder.emplace(target);
      ASSERT_TRUE(holder->held());
    }
    // Compared in the running case alone, where it holds the bytes of the probe.
    const std::string before = read_text(target);

    const auto replaced = replace_executable(source, target);

    if (c.running) {
      ASSERT_FALSE(replaced.has_value());
      // Ties the made-up failure of the recorded effects to the real one: both must be the same
      // text.
      EXPECT_EQ(replaced.error(), busy);
      EXPECT_EQ(read_text(target), before);
    } else {
      ASSERT_TRUE(replaced.has_value()) << replaced.error();
      EXPECT_EQ(read_text(target), "new launcher");
      EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());
    }
    // Nothing is left beside the target, whichever way it went.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1);
  }
}

// The launcher is replaced by a shell script that reports how it was started. Relaunching does not
// wait for the program, so the test learns the outcome from a file.
TEST(SelfCopyRelaunch, StartsTheProgramBareInTheInstallationWithTheEnvironmentInherited) {
  TempDir folder;
  const auto install = folder / "install";
  const auto program = install / "velmoria-launcher";
  const auto report = folder / "report";
  fs::create_directories(install);
  // The script writes the number of its arguments, its physical working directory and the marked
  // variable to a .part file and then renames it. The report therefore appears complete, and the
  // polling below cannot read half of it.
  write_text(program,
             "#!/bin/sh\n"
             "printf '%s\\n%s\\n%s\\n' \"$#\" \"$(pwd -P)\" \"$VELMORIA_RELAUNCH_MARK\" > '" +
                 report.string() + ".part'\nmv '" + report.string() + ".part' '" + report.string() +
                 "'\n");
  fs::permissions(program, fs::perms::owner_all);
  // Set in the test process before the relaunch, so the script sees the value only if the
  // environment is handed on.
  platform::set_env("VELMORIA_RELAUNCH_MARK", "inherited");

  relaunch_updated_launcher(program, install);

  ASSERT_TRUE(eventually([&] { return fs::exists(report); }));
  // The leading 0 means no arguments were passed. canonical() is needed because `pwd -P` resolves
  // links, and the temporary folder may be reached through one.
  EXPECT_EQ(read_text(report), "0\n" + fs::canonical(install).string() + "\ninherited\n");

  // A program that cannot be started is let go the same way.
  relaunch_updated_launcher(folder / "missing", install);
}

// ---------------------------------------------------------------------------
// End to end: the built launcher updating an installation whose launcher runs

TEST(UpdateSelfCopyProcess, ReplacesTheRunningLauncherCopiesTheFoldersAndRelaunches) {
  TempDir root;
  const auto package = root / "package";
  const auto install = root / "install";
  const auto new_exe = package / "velmoria-launcher";
  const auto target = install / "velmoria-launcher";
  fs::create_directories(package);
  fs::copy_file(VELMORIA_LAUNCHER, new_exe);
  write_text(package / "scripts/run-usa.ps1", "new runner");
  write_text(package / "scripts/added.ps1", "added");
  write_text(package / "LICENSE", "new licence");
  write_text(install / "scripts/run-usa.ps1", "old runner");
  write_text(install / "scripts/installed-only.ps1", "installed only");
  write_text(install / "private/launcher-usa.json", "{\"kept\":true}");

  // The old launcher still runs from the installation, holding its executable.
  HeldExecutable old_launcher(target);
  // Without a busy target the first attempt could succeed, and the wait for the fifth failure
  // below would run into its limit.
  ASSERT_TRUE(old_launcher.held());

  platform::SpawnRequest request;
  request.program = new_exe.string();
  // The first switch starts the update, and the second makes the updater keep the log that this
  // test reads from the package folder.
  request.arguments = {"/UPDATE", "--debug"};
  // The updater takes its current directory as the folder to update.
  request.working_dir = install;
  // Without a display the relaunched launcher stops at its window instead of staying open, which
  // lets the test observe its start and its end.
  request.environment = {{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"VELMORIA_WEBVIEW_MODE", std::nullopt},
                         {"VELMORIA_CHROMIUM_LOG", std::nullopt}};
  // The relaunched launcher inherits these too, so its output lands here.
  request.stdout_stream = platform::Stdio::file(root / "out.txt", false);
  request.stderr_stream = platform::Stdio::file(root / "err.txt", false);
  auto updater = platform::spawn(request);
  ASSERT_TRUE(updater.has_value()) << updater.error();

  // The file is read anew on each call, since the updater is still writing to it while the test
  // polls.
  const auto log = [&] {
    return log_lines_without_times(read_text(package / "launcher-debug.log"));
  };
  const std::string waiting =
      "[MAIN] Waiting for old process lock (attempt 5): " + std::string(busy);
  // Waiting for the fifth failure proves that the updater met the busy file and kept retrying. The
  // result is stored and not asserted yet, so that the old launcher and the updater are brought to
  // an end first.
  const bool waited = eventually([&] {
    const auto lines = log();
    return std::ranges::find(lines, waiting) != lines.end();
  });
  // Only now does the old launcher end.
  old_launcher.release();

  std::optional<platform::ExitStatus> status;
  // An error from try_wait counts as not ended yet, so polling goes on until a status arrives or
  // the limit of 60 s passes.
  const bool ended = eventually(
      [&] {
        status = updater->try_wait().value_or(std::nullopt);
        return status.has_value();
      },
      60s);
  // An updater that hangs is ended before the assertion leaves the test, so it does not outlive
  // it.
  if (!ended) {
    (void)updater->kill();
    (void)updater->wait();
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(waited);
  EXPECT_EQ(*status, platform::ExitStatus::exited(0)) << read_text(root / "err.txt");

  // The updated launcher ran from the installation: with no display it reports
  // that it cannot open its window. The updater ends before its own shell could
  // try, so this line is the relaunched one's.
  const std::string started = "cannot build the launcher window";
  // The relaunched launcher is a process of its own and may get this far after the updater has
  // ended, hence the polling.
  ASSERT_TRUE(eventually([&] { return read_text(root / "err.txt").contains(started); }))
      << read_text(root / "err.txt");
  // Once no process runs the installed executable any more, it can be written.
  EXPECT_TRUE(eventually([&] { return platform::check_writable(target).has_value(); }));
  // Read again now that the relaunched launcher has ended, so the text includes its last output.
  const auto err = read_text(root / "err.txt");
  // The first and the last occurrence are the same, so the line appears once and a single launcher
  // got as far as its window.
  EXPECT_EQ(err.find(started), err.rfind(started)) << err;

  EXPECT_EQ(read_text(target), read_text(VELMORIA_LAUNCHER));
  EXPECT_EQ(fs::status(target).permissions(), fs::status(new_exe).permissions());
  EXPECT_EQ(read_text(install / "scripts/run-usa.ps1"), "new runner");
  EXPECT_EQ(read_text(install / "scripts/added.ps1"), "added");
  EXPECT_EQ(read_text(install / "scripts/installed-only.ps1"), "installed only");
  EXPECT_EQ(read_text(install / "private/launcher-usa.json"), "{\"kept\":true}");
  EXPECT_EQ(read_text(install / "LICENSE"), "new licence");
  // Started without switches, the updated launcher keeps no diagnostic log.
  EXPECT_FALSE(fs::exists(install / "launcher-debug.log"));

  const auto lines = log();
  // Gives the index of a record, or the number of lines if the record is absent.
  const auto at = [&](const std::string& record) {
    return std::ranges::find(lines, record) - lines.begin();
  };
  const auto success = std::ranges::find_if(lines, [](const std::string& line) {
    return line.starts_with("[MAIN] Successfully copied new executable on attempt ");
  });
  // Must stop here if nothing was found, because the iterator is dereferenced below.
  ASSERT_NE(success, lines.end());
  // The attempt after the fifth, at the earliest, since the fifth failed.
  EXPECT_GE(std::stoi(success->substr(success->rfind(' ') + 1)), 6) << *success;
  // `scripts` is the one folder in this package, so a single updating record is expected. LICENSE
  // is copied without one.
  const std::vector<std::string> in_order = {
      "[MAIN] Update mode detected via /UPDATE flag.",
      "[MAIN] Updater temp_dir: \"" + package.string() + "\"",
      "[MAIN] Updater target_dir: \"" + install.string() + "\"",
      waiting,
      *success,
      "[MAIN] Updating folder 'scripts'...",
      "[MAIN] Files updated successfully. Relaunching updated launcher...",
  };
  std::vector<std::string> found;
  // Keeps the lines that match an expected record and drops the others, such as waits at attempt
  // 10 or 15, whose number depends on timing. A repeated or misplaced record still makes the
  // comparison fail.
  std::ranges::copy_if(lines, std::back_inserter(found), [&](const std::string& line) {
    return std::ranges::find(in_order, line) != in_order.end();
  });
  EXPECT_EQ(found, in_order);
  // Nothing is logged after the relaunch record: the updater ends there.
  EXPECT_EQ(lines.back(), in_order.back());
  // An index equal to the number of lines means the record is absent, so the updater did not go on
  // into the normal start of the launcher.
  EXPECT_EQ(at("[MAIN] Calling velmoria_launcher_lib::run()..."), std::ssize(lines));
}

}  // namespace
}  // namespace velmoria::app
