// Child processes on POSIX, through the process probe: arguments, streams, groups, waits.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "support/test_support.hpp"

namespace velmoria::platform {
namespace {

using velmoria::testing::Finished;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;

// Makes a request whose arguments are the probe's instructions. Both output streams are pipes so
// that run() can collect them; a test that starts a long-lived child without reading it swaps the
// pipes for null.
SpawnRequest probe(std::vector<std::string> instructions) {
  SpawnRequest request;
  request.program = VELMORIA_PROCESS_PROBE;
  request.arguments = std::move(instructions);
  request.stdout_stream = Stdio::pipe();
  request.stderr_stream = Stdio::pipe();
  request.creation_flags = create_no_window;
  return request;
}

Finished run(const SpawnRequest& request) {
  return velmoria::testing::run_to_end(request);
}

TEST(Process, PassesArgumentsUnchangedAndSeparatesStreams) {
  // `args` prints the whole argument vector, one entry per line with the program first, so the
  // empty argument shows as an empty line. The later entries still act as instructions: `err:`
  // writes to stderr and `exit:3` sets the status.
  const auto result =
      run(probe({"args", "with space", "", "quote\"inside", "err:to stderr", "exit:3"}));
  EXPECT_EQ(result.out, std::string(VELMORIA_PROCESS_PROBE) +
                            "\nargs\nwith space\n\nquote\"inside\nerr:to stderr\nexit:3\n");
  EXPECT_EQ(result.err, "to stderr\n");
  EXPECT_EQ(result.status, ExitStatus::exited(3));
}

TEST(Process, RunsInTheWorkingFolderWithTheEnvironmentChanges) {
  TempDir folder;
  ::setenv("VELMORIA_TEST_INHERITED", "kept", 1);
  ::setenv("VELMORIA_TEST_REMOVED", "gone", 1);
  auto request = probe({"cwd", "env:VELMORIA_TEST_INHERITED", "env:VELMORIA_TEST_REMOVED",
                        "env:VELMORIA_TEST_ADDED"});
  request.working_dir = folder.path();
  // A nullopt value removes an inherited variable and a string sets one; a variable not listed
  // reaches the child unchanged.
  request.environment = {{"VELMORIA_TEST_REMOVED", std::nullopt},
                         {"VELMORIA_TEST_ADDED", "new value"}};
  const auto result = run(request);
  // The child reports its folder with symbolic links resolved, so the expected path is made
  // canonical too, in case the temporary folder lies behind a link.
  EXPECT_EQ(result.out,
            std::filesystem::canonical(folder.path()).string() + "\nkept\n<unset>\nnew value\n");
}

TEST(Process, SendsStreamsToNullAndFiles) {
  TempDir folder;
  const auto log = folder / "launch.log";
  write_text(log, "earlier\n");

  auto request = probe({"out:first", "err:second"});
  request.stdin_stream = Stdio::null();
  // The flag selects appending, so "earlier" must survive in front of the child's two lines.
  request.stdout_stream = Stdio::file(log, true);
  request.stderr_to_stdout = true;  // two handles to one file
  EXPECT_TRUE(run(request).status.success());
  EXPECT_EQ(read_text(log), "earlier\nfirst\nsecond\n");

  // Without the flag the file starts over: the three lines from before are gone and only "fresh"
  // remains.
  request.stdout_stream = Stdio::file(log, false);
  request.arguments = {"out:fresh"};
  run(request);
  EXPECT_EQ(read_text(log), "fresh\n");

  auto silent = probe({"stdin", "out:done"});
  // The null device is at its end at once, so `stdin` has nothing to echo and the probe goes on to
  // `out:done` instead of waiting for input.
  silent.stdin_stream = Stdio::null();
  EXPECT_EQ(run(silent).out, "done\n");
}

TEST(Process, AnOpenedFileReachesTheChildAndItsNameIsNeverLookedAtAgain) {
  TempDir folder;
  const auto log = folder / "launcher-launch.log";
  auto output = create_fresh_file(log);
  ASSERT_TRUE(output.has_value()) << output.error();
  // The duplicate has to be made while `output` still owns the handle, before it is moved into the
  // shared pointer. The expected text below requires writes through both handles to follow each
  // other, not overwrite each other.
  auto errors = duplicate_native_handle(output->get());
  ASSERT_TRUE(errors.has_value()) << errors.error();
  const auto shared_output = std::make_shared<const OwnedHandle>(std::move(*output));

  // Between the open and the start, the file is moved away and a link to
  // somebody else's file planted at its name.
  write_text(folder / "victim", "victim's text\n");
  std::filesystem::rename(log, folder / "moved.log");
  // A spawn that opened the log by name again would follow this link and write into "victim"; the
  // two file checks after the run would both show it.
  std::filesystem::create_symlink(folder / "victim", log);

  auto request = probe({"out:one", "err:two", "out:three"});
  request.stdout_stream = Stdio::open_file(shared_output);
  request.stderr_stream = Stdio::open_file(std::make_shared<const OwnedHandle>(std::move(*errors)));
  EXPECT_TRUE(run(request).status.success());
  EXPECT_EQ(read_text(folder / "victim"), "victim's text\n");
  EXPECT_EQ(read_text(folder / "moved.log"), "one\ntwo\nthree\n");
  // The request shares ownership of the handle, so it is still open here after the child has
  // ended, and the read returns the text from its beginning although writing has moved on.
  EXPECT_EQ(read_open_file(shared_output->get()).value(), "one\ntwo\nthree\n");

  // One handle for both streams works the same.
  request.stderr_stream = Stdio::inherit();
  request.stderr_to_stdout = true;
  request.arguments = {"err:four"};
  EXPECT_TRUE(run(request).status.success());
  EXPECT_EQ(read_open_file(shared_output->get()).value(), "one\ntwo\nthree\nfour\n");

  // An OwnedHandle that holds nothing makes spawn fail with the EBADF text; no child is started
  // with a missing stream.
  request.stdout_stream = Stdio::open_file(std::make_shared<const OwnedHandle>());
  const auto closed = spawn(request);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), os_error_text(EBADF));
}

// A C string ends at its first NUL, so the child would see "a" instead of the three bytes. The
// explicit length 3 keeps the NUL in the std::string.
TEST(Process, AnArgumentWithANulIsRefusedNotCut) {
  TempDir folder;
  const auto marker = folder / "ran";
  auto request = probe({"out:ran", std::string("a\0b", 3)});
  // Stdout goes to a file that does not exist yet. Its absence afterwards shows that the argument
  // is refused before the file is created, not merely before the probe prints.
  request.stdout_stream = Stdio::file(marker, false);
  const auto child = spawn(request);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), os_error_text(EINVAL));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, ReportsSignalsAndWaitsWithoutBlocking) {
  EXPECT_EQ(run(probe({"signal:9"})).status, ExitStatus::signaled(9));

  auto request = probe({"sleep:60000"});
  request.stdout_stream = Stdio::null();
  request.stderr_stream = Stdio::null();
  auto child = spawn(request);
  ASSERT_TRUE(child.has_value());
  // The result has two layers: the outer one tells whether asking worked, the inner optional stays
  // empty while the child runs.
  auto running = child->try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());
  ASSERT_TRUE(child->kill().has_value());
  // Killing only sends the signal; waiting collects the status. The try_wait after it must give
  // the same answer, although the system hands out a child's status only once.
  EXPECT_EQ(child->wait().value(), ExitStatus::signaled(9));
  EXPECT_EQ(child->try_wait().value(), std::optional(ExitStatus::signaled(9)));
}

TEST(Process, WaitingWithATimeLimitGivesTheStatusOrNothingWhileTheChildRuns) {
  auto request = probe({"sleep:60000"});
  request.stdout_stream = Stdio::null();
  request.stderr_stream = Stdio::null();
  auto running = spawn(request);
  ASSERT_TRUE(running.has_value());
  // Running out of time is a value, nullopt, and not an error. A limit of zero makes the call a
  // plain poll.
  EXPECT_EQ(running->wait_for(std::chrono::milliseconds(200)).value(), std::nullopt);
  EXPECT_EQ(running->wait_for(std::chrono::milliseconds(0)).value(), std::nullopt);
  ASSERT_TRUE(running->kill().has_value());
  // The 60 seconds are only an upper bound: the call returns once the killed child has ended.
  EXPECT_EQ(running->wait_for(std::chrono::seconds(60)).value(),
            std::optional(ExitStatus::signaled(9)));

  request.arguments = {"sleep:300", "exit:5"};
  auto ending = spawn(request);
  ASSERT_TRUE(ending.has_value());
  EXPECT_EQ(ending->wait_for(std::chrono::seconds(60)).value(),
            std::optional(ExitStatus::exited(5)));
  // Reaped once: the status is kept for every later question.
  EXPECT_EQ(ending->wait_for(std::chrono::milliseconds(0)).value(),
            std::optional(ExitStatus::exited(5)));
  EXPECT_EQ(ending->wait().value(), ExitStatus::exited(5));

  // A Child that holds no process gives an error here, so it cannot be mistaken for nullopt, which
  // means still running.
  EXPECT_FALSE(Child().wait_for(std::chrono::milliseconds(10)).has_value());
}

TEST(Process, AGroupTokenEndsTheWholeGroupFromAnotherThread) {
  // The shell stays the group's leader and waits for a grandchild in its group.
  SpawnRequest request;
  request.program = "sh";
  request.arguments = {"-c", "sleep 60 & wait"};
  // Makes the shell the leader of a new group that its background sleep joins, so the group's id
  // equals the child's id and one signal reaches both.
  request.own_process_group = true;
  auto child = spawn(request);
  ASSERT_TRUE(child.has_value());
  const ProcessGroup group = child->process_group();
  ASSERT_FALSE(group.empty());
  EXPECT_EQ(group.leader(), child->id());

  // The thread works on its own copy of the group and does not touch `child`, so this thread can
  // block in wait() meanwhile. The shell then ends by signal 9, long before the sleep's 60 seconds
  // are over.
  std::thread ender([copy = group] { EXPECT_TRUE(end_process_group(copy).has_value()); });
  EXPECT_EQ(child->wait().value(), ExitStatus::signaled(9));
  ender.join();
  // Ended already: nothing left to end is no failure.
  EXPECT_TRUE(end_process_group(group).has_value());

  // Without a group of its own the child gives an empty token, as there is no separate group to
  // end.
  request.own_process_group = false;
  request.arguments = {"-c", "exit 0"};
  auto ungrouped = spawn(request);
  ASSERT_TRUE(ungrouped.has_value());
  EXPECT_TRUE(ungrouped->process_group().empty());
  EXPECT_TRUE(ungrouped->wait().value().success());
}

TEST(Process, AChildOrGroupThatNamesNoProcessRefusesEveryOperation) {
  // Id 0 would otherwise wait for any child, or signal the launcher's own group.
  Child nothing;
  EXPECT_FALSE(nothing.wait().has_value());
  EXPECT_FALSE(nothing.try_wait().has_value());
  EXPECT_FALSE(nothing.kill().has_value());
  EXPECT_FALSE(end_process_group(ProcessGroup()).has_value());
}

TEST(Process, FindsBareNamesOnPathAndReportsMissingPrograms) {
  SpawnRequest shell;
  shell.program = "sh";
  shell.arguments = {"-c", "echo found on PATH; exit 4"};
  shell.stdout_stream = Stdio::pipe();
  const auto result = run(shell);
  EXPECT_EQ(result.out, "found on PATH\n");
  EXPECT_EQ(result.status, ExitStatus::exited(4));

  SpawnRequest missing;
  missing.program = "velmoria-no-such-program";
  // A program that cannot be started is an error of spawn itself, not a child that exits with a
  // failure status. A bare name and a full path give the same text.
  auto failed = spawn(missing);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");

  missing.program = "/nonexistent/folder/program";
  EXPECT_EQ(spawn(missing).error(), "No such file or directory (os error 2)");
}

TEST(Process, PathSearchTakesTheFirstExecutableFile) {
  TempDir folder;
  write_text(folder / "first/tool", "not executable");
  write_text(folder / "second/tool", "#!/bin/sh\n");
  std::filesystem::permissions(folder / "second/tool", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(folder / "third/tool");  // a folder is no program
  // The folders are searched in the order third, first, second. The folder named "tool" and the
  // file without execute permission are passed over, so second/tool is found although it comes
  // last.
  const std::string path_variable = (folder / "third").string() + ":" +
                                    (folder / "first").string() + ":" +
                                    (folder / "second").string();
  EXPECT_EQ(find_program_on_path("tool", path_variable), folder / "second/tool");
  EXPECT_EQ(find_program_on_path("absent", path_variable), std::nullopt);
}

}  // namespace
}  // namespace velmoria::platform
