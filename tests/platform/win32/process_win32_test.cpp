// Child processes on Windows: pipes, exit codes, arguments, environment, job objects.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_status.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "win32_test_support.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using testing::win32::beside_tests;
using testing::win32::content_of;
using testing::win32::has_os_error_form;
using testing::win32::running_under_wine;
using testing::win32::ScopedVariable;
using testing::win32::split_at_nul;
using testing::win32::TempFolder;
using testing::win32::utf8_path;

fs::path probe() {
  return beside_tests(L"process_probe_win32.exe");
}

// The arguments are the probe's instructions, carried out in order. Standard input is the null
// device, so a probe that reads it meets the end at once, and both outputs are pipes unless a test
// replaces them.
SpawnRequest probe_request(std::vector<std::string> instructions) {
  SpawnRequest request;
  request.program = probe();
  request.arguments = std::move(instructions);
  request.stdin_stream = Stdio::null();
  request.stdout_stream = Stdio::pipe();
  request.stderr_stream = Stdio::pipe();
  request.creation_flags = create_no_window;
  return request;
}

struct Ran {
  std::string out;
  std::string err;
  ExitStatus status;
};

// Runs the child to its end, reading both pipes at once so neither can fill up.
Ran run(const SpawnRequest& request) {
  auto child = spawn(request);
  EXPECT_TRUE(child) << (child ? "" : child.error());
  // ASSERT macros cannot be used in a function that returns a value, so a failed start is recorded
  // above and an empty result goes back.
  if (!child)
    return {};
  Ran ran;
  // The thread writes only ran.err while this one writes ran.out, and the join comes before either
  // is returned. A pipe is absent when its stream was sent elsewhere, and its text then stays
  // empty.
  std::thread errors([&] {
    if (child->stderr_pipe)
      ran.err = child->stderr_pipe->read_to_end().value_or("<read failed>");
  });
  if (child->stdout_pipe)
    ran.out = child->stdout_pipe->read_to_end().value_or("<read failed>");
  errors.join();
  // A failed wait shows up as a code that no test here expects.
  ran.status = child->wait().value_or(ExitStatus::exited(0xdeadbeef));
  return ran;
}

// Reads up to the first line feed, without waiting for the end of the stream.
std::string first_line(PipeReader& pipe) {
  // Reads one byte at a time so that nothing after the line feed is taken from the pipe. The end
  // of the stream or a read error also ends the loop, and what was read so far is returned.
  std::string line;
  char c = 0;
  while (pipe.read(std::span(&c, 1)).value_or(0) == 1 && c != '\n')
    line += c;
  return line;
}

TEST(Win32Spawn, PipesCarryEachStreamAndTheExitCode) {
  const auto ran = run(probe_request({"out:hello", "err:oops", "out:again", "exit:3"}));
  EXPECT_EQ(ran.out, "hello\nagain\n");
  EXPECT_EQ(ran.err, "oops\n");
  EXPECT_EQ(ran.status, ExitStatus::exited(3));
}

TEST(Win32Spawn, AnEmptyWriteIsNotTheEndOfTheStream) {
  // A write of zero bytes completes a pending pipe read with zero bytes, which looks like the end.
  // A reader that stopped there would return only "before\n".
  const auto ran = run(probe_request({"out:before", "empty-write", "out:after"}));
  EXPECT_EQ(ran.out, "before\nafter\n");
}

TEST(Win32Spawn, ExitCodesKeepAllThirtyTwoBits) {
  const auto ran = run(probe_request({"exit:0xC0000005"}));
  // The value lies above the range of a signed 32-bit int, so it must be kept unsigned from the
  // system call to the text.
  EXPECT_EQ(ran.status, ExitStatus::exited(0xC0000005u));
  EXPECT_EQ(exit_status_text(ran.status), "exit code: 0xc0000005");
  EXPECT_TRUE(run(probe_request({})).status.success());
}

TEST(Win32Spawn, EveryArgumentArrivesAsItWasGiven) {
  // Windows passes a single command line, so each entry tries one quoting rule. The empty string
  // needs a pair of quotes or it would vanish. The path under Program Files needs quotes for its
  // blank, and its last backslash must then be doubled, or it would escape the closing quote and
  // swallow what follows.
  const std::vector<std::string> arguments = {
      "",
      "two words",
      "tab\there",
      "line\nfeed",
      "quote\"inside",
      "\"",
      "\\\"",
      "back\\slash\\",
      "trailing\\\\",
      "C:\\Program Files\\Velmoria\\",
      "a\"b c\\\"d",
      "ends with a blank ",
      "-Bloom:$true",
      "-GameDataRoot:",
      "%PATH% ^& | < > ()",
      "Spi\xC3\xA9l \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
  };
  std::vector<std::string> instructions = {"args"};
  instructions.insert(instructions.end(), arguments.begin(), arguments.end());
  const auto ran = run(probe_request(instructions));
  auto received = split_at_nul(ran.out);
  // The probe returns its command line separated by NUL, a character no argument can hold. Sixteen
  // arguments, "args" and the program's name make 18 pieces.
  ASSERT_EQ(received.size(), instructions.size() + 1) << ran.out;
  received.erase(received.begin());  // the program as named
  EXPECT_EQ(received, instructions);
}

TEST(Win32Spawn, AnArgumentHoldingANulIsRefused) {
  // The explicit length keeps the NUL in the string. A command line ends at its first NUL, so
  // passing this on would silently cut it after "a".
  auto request = probe_request({std::string("a\0b", 3)});
  const auto child = spawn(request);
  ASSERT_FALSE(child);
  EXPECT_TRUE(has_os_error_form(child.error(), ERROR_INVALID_PARAMETER)) << child.error();
}

TEST(Win32Spawn, TheNullDeviceGivesNothingAndTakesEverything) {
  auto request = probe_request({"stdin", "out:gone"});
  request.stdout_stream = Stdio::null();
  const auto ran = run(request);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(ran.status.success());
  // The run above had no output pipe, so its empty text says nothing about the input. This one
  // keeps the pipe and shows that standard input brought nothing.
  EXPECT_EQ(run(probe_request({"stdin"})).out, "");
}

TEST(Win32Spawn, FilesAreTruncatedOrAppendedTo) {
  TempFolder temp;
  const auto log = temp / utf8_path("launcher-launch-\xC3\xA4.log");
  auto request = probe_request({"out:one"});
  // The flag chooses appending: false empties an existing file first, true adds at its end.
  request.stdout_stream = Stdio::file(log, false);
  run(request);
  request.arguments = {"out:two"};
  request.stdout_stream = Stdio::file(log, true);
  run(request);
  EXPECT_EQ(content_of(log), "one\ntwo\n");
  request.arguments = {"out:three"};
  request.stdout_stream = Stdio::file(log, false);
  run(request);
  EXPECT_EQ(content_of(log), "three\n");

  // The output file is opened as part of the start, so a missing folder makes spawn itself fail.
  request.stdout_stream = Stdio::file(temp / "no" / "folder.log", false);
  const auto refused = spawn(request);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(has_os_error_form(refused.error(), ERROR_PATH_NOT_FOUND)) << refused.error();
}

TEST(Win32Spawn, AnOpenedFileReachesTheChildAndItsNameIsNeverLookedAtAgain) {
  TempFolder temp;
  const auto log = temp / "launcher-launch.log";
  auto output = create_fresh_file(log);
  ASSERT_TRUE(output) << output.error();
  // Both handles refer to one open file and share its position. Two separate opens would each
  // start at 0, and the error line would overwrite the first output line.
  auto errors = duplicate_native_handle(output->get());
  ASSERT_TRUE(errors) << errors.error();
  // Shared ownership lets the test read through the same handle after the child has ended, while
  // the request holds it too.
  const auto shared_output = std::make_shared<const OwnedHandle>(std::move(*output));

  // Between the open and the start the file is moved away and somebody
  // else's file put at its name (Wine makes no symbolic links; a file shows
  // the same: the name is never opened again).
  ASSERT_TRUE(write_file_atomically(temp / "victim", "victim's text\n"));
  // Renaming works with the handle still open only because that handle was opened with delete
  // sharing.
  ASSERT_TRUE(MoveFileExW(log.c_str(), (temp / "moved.log").c_str(), 0));
  ASSERT_TRUE(MoveFileExW((temp / "victim").c_str(), log.c_str(), 0));

  auto request = probe_request({"out:one", "err:two", "out:three"});
  request.stdout_stream = Stdio::open_file(shared_output);
  request.stderr_stream = Stdio::open_file(std::make_shared<const OwnedHandle>(std::move(*errors)));
  request.creation_flags = 0x08000200;
  const auto ran = run(request);
  EXPECT_TRUE(ran.status.success());
  EXPECT_EQ(ran.out + ran.err, "");
  EXPECT_EQ(content_of(log), "victim's text\n");
  EXPECT_EQ(read_open_file(shared_output->get()).value_or("<refused>"), "one\ntwo\nthree\n");
  EXPECT_EQ(content_of(temp / "moved.log"), "one\ntwo\nthree\n");

  // An owner without a handle must be refused, not passed on to a child that would then have no
  // output.
  request.stdout_stream = Stdio::open_file(std::make_shared<const OwnedHandle>());
  const auto closed = spawn(request);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(has_os_error_form(closed.error(), ERROR_INVALID_HANDLE)) << closed.error();
}

TEST(Win32Spawn, StandardErrorJoinsTheLaunchLogAndTheLogReadsWhileTheChildWrites) {
  TempFolder temp;
  const auto log = temp / "launcher-launch.log";
  ASSERT_TRUE(write_file_atomically(log, "old content of an earlier launch\n"));
  // The sleep keeps the child, and its hold on the log, alive while the test reads the file by
  // name.
  auto request = probe_request({"out:a", "err:b", "out:c", "sleep:30000"});
  request.stdout_stream = Stdio::file(log, false);
  request.stderr_to_stdout = true;
  request.creation_flags = 0x08000200;  // the runner's: no window, a group of its own
  auto child = spawn(request);
  ASSERT_TRUE(child) << child.error();
  std::string seen;
  // Up to 500 rounds with pauses of 20 ms give the child at least ten seconds to write its three
  // lines, and the loop ends as soon as they are there.
  for (int i = 0; i < 500 && seen != "a\nb\nc\n"; ++i) {
    seen = read_file(log).value_or("<refused>");
    sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen, "a\nb\nc\n");
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  ASSERT_TRUE(child->kill());
  // A killed child reports 1, the code it was ended with.
  EXPECT_EQ(child->wait().value(), ExitStatus::exited(1));
}

TEST(Win32Spawn, StandardErrorJoinsAnOutputPipe) {
  auto request = probe_request({"out:a", "err:b", "out:c"});
  request.stderr_to_stdout = true;
  auto child = spawn(request);
  ASSERT_TRUE(child);
  // The request still asks for an error pipe, but joining the streams takes precedence and no
  // second pipe is made.
  EXPECT_FALSE(child->stderr_pipe);
  EXPECT_EQ(child->stdout_pipe->read_to_end().value(), "a\nb\nc\n");
  EXPECT_TRUE(child->wait().value().success());
}

TEST(Win32Spawn, WorkingFolderAndEnvironmentChangesReachTheChild) {
  TempFolder temp;
  const auto folder = temp / utf8_path("Spi\xC3\xA9le \xE6\x97\xA5\xE6\x9C\xAC");
  fs::create_directories(folder);
  // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
  // would become part of it.
  set_env("VELMORIA_INHERITED",
          "gr\xC3\xBC\xC3\x9F"
          "e \xF0\x9F\x98\x80");
  set_env("VELMORIA_REMOVED", "still here");
  // Windows compares variable names without regard to case, so the change to VELMORIA_CASE must
  // replace this entry and not stand beside it.
  set_env("Velmoria_Case", "old");
  auto request = probe_request({"cwd", "env:VELMORIA_INHERITED", "env:VELMORIA_SET",
                                "env:VELMORIA_REMOVED", "env:VELMORIA_CASE", "env:SystemRoot"});
  request.working_dir = folder;
  request.environment = {{"VELMORIA_SET", "\xC3\xA4 = b"},
                         {"VELMORIA_REMOVED", std::nullopt},
                         {"VELMORIA_CASE", "new"}};
  const auto ran = run(request);
  const std::string system_root = get_env("SystemRoot").value_or("<unset>");
  EXPECT_EQ(ran.out, path_to_utf8(folder) + "\n" +
                         "gr\xC3\xBC\xC3\x9F"
                         "e \xF0\x9F\x98\x80\n" +
                         "\xC3\xA4 = b\n<unset>\nnew\n" + system_root + "\n");

  // Without changes the child inherits the environment as it is.
  auto plain = probe_request({"env:VELMORIA_REMOVED"});
  // This also shows that the removal above applied to that one child and left the test's own
  // environment alone.
  EXPECT_EQ(run(plain).out, "still here\n");
}

TEST(Win32Spawn, ABareNameIsFoundOnPathWithPathextButNeverInTheCurrentFolder) {
  TempFolder temp;
  fs::create_directories(temp / "bin");
  fs::create_directories(temp / "cwd");
  fs::copy_file(probe(), temp / "bin" / "velmoria-probe.exe");
  fs::copy_file(probe(), temp / "cwd" / "velmoria-cwd-only.exe");
  std::ofstream(temp / "bin" / "velmoria-batch.bat") << "@echo planted\n";
  // The first entry is in quotes and the second is empty. The search has to strip the quotes and
  // must not take the empty entry for the current folder.
  const std::wstring path =
      L"\"" + (temp / "bin").wstring() + L"\";;" + fs::path(get_env("PATH").value_or("")).wstring();
  const ScopedVariable search(L"PATH", path);

  for (const char* name : {"velmoria-probe", "velmoria-probe.exe", "VELMORIA-PROBE"}) {
    auto request = probe_request({"out:found"});
    request.program = name;
    EXPECT_EQ(run(request).out, "found\n") << name;
  }
  EXPECT_EQ(find_program_on_path("velmoria-probe", path_to_utf8(path)),
            temp / "bin" / "velmoria-probe.exe");
  // A batch file would run in cmd.exe, whose own parsing quoting cannot tame.
  EXPECT_EQ(find_program_on_path("velmoria-batch", path_to_utf8(path)), std::nullopt);
  EXPECT_EQ(find_program_on_path("velmoria-batch.bat", path_to_utf8(path)), std::nullopt);

  auto request = probe_request({});
  request.program = "velmoria-cwd-only";
  request.working_dir = temp / "cwd";
  const wchar_t* before = nullptr;
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  before = saved;
  // The program lies both in this process's current folder and in the child's working folder, the
  // two places a search might wrongly look.
  SetCurrentDirectoryW((temp / "cwd").c_str());
  const auto refused = spawn(request);
  // Restored before the assertion, which returns from the test on failure. Windows does not remove
  // a folder that is a process's current one, and later tests would start from it.
  SetCurrentDirectoryW(before);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(has_os_error_form(refused.error(), ERROR_FILE_NOT_FOUND)) << refused.error();
}

TEST(Win32Spawn, TheSystemsOwnProgramsComeBeforePath) {
  TempFolder temp;
  fs::create_directories(temp / "bin");
  for (const wchar_t* name : {L"tasklist.exe", L"velmoria-planted.exe"})
    fs::copy_file(probe(), temp / "bin" / name);
  const ScopedVariable search(
      L"PATH", (temp / "bin").wstring() + L";" + fs::path(get_env("PATH").value_or("")).wstring());

  // Shows first that the changed PATH is in use. Otherwise the check on tasklist could pass
  // because the planted folder was not searched at all.
  auto planted = probe_request({"out:planted"});
  planted.program = "velmoria-planted";
  EXPECT_EQ(run(planted).out, "planted\n") << "a program only PATH has";
  planted.program = "tasklist";
  EXPECT_NE(run(planted).out, "planted\n") << "PATH stood in for the system's tasklist";
}

// powershell.exe lives in System32\WindowsPowerShell\v1.0, which is on PATH
// only while PATH is intact. Wine's powershell.exe there is a stub that runs
// nothing, so under Wine a probe takes its place in the test prefix for the
// test's length.
TEST(Win32Spawn, PowershellIsFoundInItsOwnFolderWithABrokenPath) {
  const testing::win32::PlantedWindowsPowerShell planted(probe());
  if (!planted.planted() && !fs::exists(planted.program()))
    GTEST_SKIP() << "no Windows PowerShell on this Windows";
  TempFolder temp;
  // Neither entry leads to PowerShell's folder, so PATH cannot be what finds it.
  const ScopedVariable search(L"PATH", (temp / "nowhere").wstring() + L";.");

  // The real PowerShell does not know the probe's instructions, so there an exit code of 3 proves
  // that it ran.
  auto request = probe_request(planted.planted()
                                   ? std::vector<std::string>{"out:found"}
                                   : std::vector<std::string>{"-NoProfile", "-Command", "exit 3"});
  request.program = "powershell.exe";
  const auto ran = run(request);
  if (planted.planted())
    EXPECT_EQ(ran.out, "found\n");
  else
    EXPECT_EQ(ran.status, ExitStatus::exited(3)) << ran.err;
}

TEST(Win32Spawn, SystemProgramsAreFoundByTheirBareNames) {
  // What the launcher starts by name; Wine and Windows both ship these.
  for (const char* name : {"cmd", "tasklist"}) {
    auto request = probe_request({});
    request.program = name;
    request.arguments = {"/?"};
    auto child = spawn(request);
    ASSERT_TRUE(child) << name << ": " << child.error();
    // Closing the reading ends means a child with much to print gets a write error instead of
    // blocking on a full pipe, so the wait below cannot hang on it.
    child->stdout_pipe.reset();
    child->stderr_pipe.reset();
    (void)child->wait();
  }
}

TEST(Win32Spawn, AMissingProgramIsTheSystemsFileNotFound) {
  auto request = probe_request({});
  request.program = "velmoria-no-such-program";
  const auto missing = spawn(request);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(has_os_error_form(missing.error(), ERROR_FILE_NOT_FOUND)) << missing.error();
  request.program = fs::temp_directory_path() / "velmoria-no-such-program.exe";
  EXPECT_FALSE(spawn(request));
}

TEST(Win32Spawn, AnotherChildNeverInheritsAPipeMeantForSomeoneElse) {
  // An inheritable pipe stands for one being handed to a child that another
  // thread is starting at this moment.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  OwnedHandle reader(read_end);
  OwnedHandle writer(write_end);

  // Both ends are open and inheritable at this moment, which is what a start that handed on every
  // inheritable handle would pass to the child.
  auto bystander = spawn(probe_request({"sleep:30000"}));
  ASSERT_TRUE(bystander) << bystander.error();
  writer.reset();
  // With no other holder of the writing end, the read ends at once; had the
  // bystander inherited it, the read would wait for the bystander's end.
  char byte = 0;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(reader.get(), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  // The bystander is still running, so the broken pipe above did not come from its end.
  EXPECT_EQ(bystander->try_wait().value(), std::nullopt);
  ASSERT_TRUE(bystander->kill());
  (void)bystander->wait();
}

TEST(Win32Spawn, PipesOfChildrenStartedTogetherStayApart) {
  // One thread keeps starting long-running children with pipes while another
  // runs short ones to their end: no short child's output may wait for a long one.
  std::vector<Child> long_running;
  // Only this thread touches the vector until the join.
  std::thread starter([&] {
    for (int i = 0; i < 8; ++i) {
      if (auto child = spawn(probe_request({"sleep:60000"})))
        long_running.push_back(std::move(*child));
    }
  });
  for (int i = 0; i < 16; ++i) {
    const auto ran = run(probe_request({"out:short " + std::to_string(i)}));
    EXPECT_EQ(ran.out, "short " + std::to_string(i) + "\n");
  }
  starter.join();
  for (auto& child : long_running) {
    // A short run held up by a long child would have lasted until that child ended, so finding one
    // ended here points to a leaked pipe.
    EXPECT_EQ(child.try_wait().value(), std::nullopt);
    (void)child.kill();
    (void)child.wait();
  }
}

TEST(Win32Spawn, EndingTheGroupEndsTheJobWithEveryProcessInIt) {
  auto request = probe_request({"grandchild:60000", "sleep:60000"});
  request.own_process_group = true;
  auto child = spawn(request);
  ASSERT_TRUE(child) << child.error();
  ASSERT_FALSE(child->process_group().empty());
  // The probe prints the grandchild's id as its first line. The child goes on running, so reading
  // to the end of the stream would wait for its full minute.
  const auto grandchild_id = std::stoul(first_line(*child->stdout_pipe));
  // Opened while the grandchild is alive. An open handle keeps the id from being reused, and
  // SYNCHRONIZE is enough to wait on it.
  OwnedHandle grandchild(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(grandchild_id)));
  ASSERT_TRUE(grandchild.valid());

  const ProcessGroup group = child->process_group();  // a copy, as a canceller holds it
  // The group is ended from a second thread while this one is already waiting for the child, as a
  // cancelled operation would do it.
  std::thread canceller([group] { EXPECT_TRUE(end_process_group(group)); });
  EXPECT_EQ(child->wait().value(), ExitStatus::exited(1));
  canceller.join();
  EXPECT_EQ(WaitForSingleObject(grandchild.get(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(end_process_group(group)) << "a group that has ended is no error";
}

TEST(Win32Spawn, OnlyAChildOfItsOwnGroupHasAGroupToEnd) {
  auto child = spawn(probe_request({}));
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->process_group().empty());
  // Having no group is a failure, unlike a group whose processes have already ended.
  EXPECT_FALSE(end_process_group(child->process_group()));
  (void)child->wait();
}

TEST(Win32Spawn, KillEndsARunningChildAndAnEndedOneQuietly) {
  auto child = spawn(probe_request({"sleep:60000"}));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  EXPECT_NE(child->id(), 0u);
  ASSERT_TRUE(child->kill());
  EXPECT_EQ(child->wait().value(), ExitStatus::exited(1));
  // Killing a child that has already ended is a success, so a caller need not check first.
  EXPECT_TRUE(child->kill());

  // A default Child stands for no process, and each operation on it reports an error.
  Child nothing;
  EXPECT_FALSE(nothing.wait());
  EXPECT_FALSE(nothing.try_wait());
  EXPECT_FALSE(nothing.kill());
}

TEST(Win32Spawn, WaitingWithATimeLimitGivesTheStatusOrNothingWhileTheChildRuns) {
  auto running = spawn(probe_request({"sleep:60000"}));
  ASSERT_TRUE(running);
  EXPECT_EQ(running->wait_for(std::chrono::milliseconds(200)).value(), std::nullopt);
  ASSERT_TRUE(running->kill());
  EXPECT_EQ(running->wait_for(std::chrono::seconds(60)).value(),
            std::optional(ExitStatus::exited(1)));

  auto ending = spawn(probe_request({"sleep:300", "exit:0xc0000005"}));
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->wait_for(std::chrono::seconds(60)).value(),
            std::optional(ExitStatus::exited(0xc0000005)));
  // A limit of zero asks without waiting, and a status already collected can be asked for again.
  EXPECT_EQ(ending->wait_for(std::chrono::milliseconds(0)).value(),
            std::optional(ExitStatus::exited(0xc0000005)));

  EXPECT_FALSE(Child().wait_for(std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace velmoria::platform

namespace velmoria::platform {
namespace {

TEST(Win32Spawn, ARunningExecutableIsNotWritableUntilItEnds) {
  // What the update's self-copy waits for: the old launcher holding its file.
  TempFolder temp;
  const auto installed = temp / "velmoria-launcher.exe";
  fs::copy_file(probe(), installed);
  auto request = probe_request({"sleep:60000"});
  request.program = installed;
  auto running = spawn(request);
  ASSERT_TRUE(running) << running.error();
  // Windows keeps the file of a running program closed to writers, which shows here as a sharing
  // violation.
  const auto refused = check_writable(installed);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(has_os_error_form(refused.error(), ERROR_SHARING_VIOLATION)) << refused.error();
  // Killing only starts the end of the process. The wait that follows is needed before its file is
  // free again.
  ASSERT_TRUE(running->kill());
  (void)running->wait();
  EXPECT_TRUE(check_writable(installed));
  fs::copy_file(probe(), temp / "new.exe");
  EXPECT_TRUE(copy_file_atomically(temp / "new.exe", installed));
}

}  // namespace
}  // namespace velmoria::platform
