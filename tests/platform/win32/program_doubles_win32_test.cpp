// The helper programs as the launcher starts them (the operations its commands
// and recovery describe), run by the Windows layer against recording doubles.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/file_pickers.hpp"
#include "commands/game_launch.hpp"
#include "commands/game_status.hpp"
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
using testing::win32::ScopedVariable;
using testing::win32::split_at_nul;
using testing::win32::TempFolder;
using testing::win32::utf8_path;

// powershell.exe, tasklist.exe and wevtutil.exe first on PATH, recording into
// a folder of their own. The launcher finds the system's own programs in the
// system folders before PATH (Win32Spawn tests that search), so the doubles
// are started by their paths.
class Win32ProgramDoubles : public ::testing::Test {
 protected:
  // Both values are computed from temp_, which is declared first and so exists already. The old
  // PATH is read before path_ replaces it and stays behind the doubles' folder; an unset PATH
  // counts as empty.
  Win32ProgramDoubles()
      : path_(L"PATH", (temp_ / "bin").wstring() + L";" +
                           path_from_utf8(get_env("PATH").value_or("")).wstring()),
        record_(L"VELMORIA_DOUBLE_RECORD", (temp_ / "calls").wstring()) {}

  // One double program is copied under three names. The tests later expect the recorded name to be
  // that of the copy without ".exe", so the file name tells the calls apart. A failed copy throws
  // and fails the test before its body runs.
  void SetUp() override {
    fs::create_directories(temp_ / "bin");
    for (const wchar_t* name : {L"powershell.exe", L"tasklist.exe", L"wevtutil.exe"})
      fs::copy_file(beside_tests(L"program_double_win32.exe"), temp_ / "bin" / name);
  }

  fs::path planted(const char* name) const { return temp_ / "bin" / name; }

  // Calls are numbered from 1: call(1) is the folder of the first program started, holding the
  // files "name", "args" and "cwd" that the tests read back.
  fs::path call(int n) const { return temp_ / "calls" / ("call-" + std::to_string(n)); }

  // Standard output, read to the end with standard error drained alongside.
  static std::string output_of(const SpawnRequest& request) {
    // The request must pipe standard output, because stdout_pipe is used below without a check;
    // standard error may go elsewhere.
    auto child = spawn(request);
    // EXPECT, not ASSERT: an ASSERT returns without a value and does not compile in a function
    // returning a string. The check that follows therefore leaves by hand before child is used.
    EXPECT_TRUE(child) << (child ? "" : child.error());
    if (!child)
      return {};
    // A pipe holds a limited amount. If the child filled standard error while this function was
    // still waiting for the end of standard output, both would wait for ever, so a second thread
    // empties it.
    std::thread errors([&] {
      if (child->stderr_pipe)
        (void)child->stderr_pipe->read_to_end();
    });
    // A read that fails yields an empty string here, so it shows up as a mismatch in the caller's
    // comparison.
    std::string out = child->stdout_pipe->read_to_end().value_or("");
    // The thread uses child by reference and a std::thread must be joined before it is destroyed,
    // so the join comes before the wait and the return.
    errors.join();
    (void)child->wait();
    return out;
  }

  // The order of these members matters: the two variables take their values from temp_, so it has
  // to be built first, and it is destroyed last.
  TempFolder temp_;
  ScopedVariable path_;
  ScopedVariable record_;
};

TEST_F(Win32ProgramDoubles, TasklistGetsItsFilterAsOneArgumentAndAnswersOnItsPipe) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // double starts. Binary mode keeps "\r\n" from being written as "\r\r\n".
  std::ofstream(temp_ / "answer.txt", std::ios::binary)
      << "RTSS.exe                      4242 Console                    1     12,345 K\r\n";
  // This variable carries the program's name at its end, unlike the plain VELMORIA_DOUBLE_STDOUT
  // of the PowerShell test. It holds the path of the answer, not its text.
  const ScopedVariable answer(L"VELMORIA_DOUBLE_STDOUT_TASKLIST", (temp_ / "answer.txt").wstring());
  SpawnRequest request;
  request.program = planted("tasklist.exe");
  request.arguments = {"/FI", "IMAGENAME eq RTSS.exe", "/NH"};
  request.stdout_stream = Stdio::pipe();
  request.stderr_stream = Stdio::pipe();
  request.creation_flags = create_no_window;
  EXPECT_EQ(output_of(request),
            "RTSS.exe                      4242 Console                    1     12,345 K\r\n");
  EXPECT_EQ(content_of(call(1) / "name"), "tasklist");
  EXPECT_EQ(split_at_nul(content_of(call(1) / "args")),
            (std::vector<std::string>{"/FI", "IMAGENAME eq RTSS.exe", "/NH"}));
  // The request sets no working folder, so the child is expected to run in the test's own.
  EXPECT_EQ(content_of(call(1) / "cwd"), path_to_utf8(current_dir().value()));
}

// The query holds spaces, brackets and "<=", which a command shell would split or take as a
// redirection. It has to arrive as one argument joined to "/q:", six arguments in all.
TEST_F(Win32ProgramDoubles, WevtutilGetsTheQueryJoinedToItsSwitch) {
  SpawnRequest request;
  request.program = planted("wevtutil.exe");
  request.arguments = {"qe",
                       "Application",
                       "/q:*[System[(Level=2) and TimeCreated[timediff(@SystemTime) <= 120000]]]",
                       "/c:6",
                       "/rd:true",
                       "/f:text"};
  request.stdin_stream = Stdio::null();
  request.stdout_stream = Stdio::pipe();
  request.stderr_stream = Stdio::pipe();
  request.creation_flags = create_no_window;
  // This test sets no answer file, so the double has nothing to print and the pipe ends at once.
  EXPECT_EQ(output_of(request), "");
  EXPECT_EQ(content_of(call(1) / "name"), "wevtutil");
  EXPECT_EQ(split_at_nul(content_of(call(1) / "args")), request.arguments);
}

TEST_F(Win32ProgramDoubles, PowershellGetsThePickerScriptByteForByteAndAnswersInUtf8) {
  // The launcher's own text: line feeds, quotes, pipes and trailing spaces.
  const std::string script = commands::picker_script(commands::Picker::iso_file);
  // The answer mixes two-byte and three-byte UTF-8 characters, quotes and a final line end. It
  // must come back byte for byte, so neither a code page nor a line end conversion may touch it on
  // the way.
  const std::string chosen = "C:\\Spi\xC3\xA9le\\\xE6\x97\xA5\xE6\x9C\xAC \"disc\".iso\r\n";
  std::ofstream(temp_ / "chosen.txt", std::ios::binary) << chosen;
  const ScopedVariable answer(L"VELMORIA_DOUBLE_STDOUT", (temp_ / "chosen.txt").wstring());
  SpawnRequest request;
  request.program = planted("powershell.exe");
  // The whole script travels as a single argument, so its quotes and line feeds must survive the
  // quoting of the command line.
  request.arguments = {"-NoProfile", "-Command", script};
  request.stdin_stream = Stdio::null();
  request.stdout_stream = Stdio::pipe();
  request.stderr_stream = Stdio::pipe();
  request.creation_flags = create_no_window;
  EXPECT_EQ(output_of(request), chosen);
  EXPECT_EQ(content_of(call(1) / "name"), "powershell");
  // Splitting the record at NUL is exact even for a script of several lines, since a command line
  // argument cannot contain a NUL itself.
  EXPECT_EQ(split_at_nul(content_of(call(1) / "args")), request.arguments);
}

// The double plays a runner that writes to standard error and exits with 1. The test follows that
// text into the log and checks the folder and arguments the runner was given.
TEST_F(Win32ProgramDoubles, TheRunnerStartsInTheInstallationWithItsLogAndFlags) {
  // The folder name has a space and a letter outside ASCII, so the working folder and the script
  // path are tried in Unicode as well.
  const auto root = temp_ / utf8_path("Games \xC3\xA4\\Launcher");
  fs::create_directories(root / "private");
  const ScopedVariable err(L"VELMORIA_DOUBLE_STDERR", (temp_ / "runner-error.txt").wstring());
  std::ofstream(temp_ / "runner-error.txt", std::ios::binary) << "runner failed\n";
  const ScopedVariable code(L"VELMORIA_DOUBLE_EXIT", L"1");
  SpawnRequest request;
  request.program = planted("powershell.exe");
  request.arguments = {
      "-NoLogo",        "-NoProfile", "-ExecutionPolicy",
      "Bypass",         "-File",      path_to_utf8(root / "scripts" / "run-usa.ps1"),
      "-GameDataRoot:", "-Debug"};
  request.working_dir = root;
  // The log as the launcher hands it over: one file it opened, two handles.
  auto log = create_fresh_file(root / "private" / "launcher-launch.log");
  ASSERT_TRUE(log) << log.error();
  // The duplicate has to be made while log still owns its handle; the move below empties it.
  auto second = duplicate_native_handle(log->get());
  ASSERT_TRUE(second) << second.error();
  // The test keeps its own share of this handle, so it can still read through it after the child
  // has ended.
  const auto output = std::make_shared<const OwnedHandle>(std::move(*log));
  request.stdout_stream = Stdio::open_file(output);
  request.stderr_stream = Stdio::open_file(std::make_shared<const OwnedHandle>(std::move(*second)));
  request.creation_flags = 0x08000200;
  auto child = spawn(request);
  ASSERT_TRUE(child) << child.error();
  // The wait comes before the log is read: once the child has ended, its text is complete.
  EXPECT_EQ(child->wait().value(), ExitStatus::exited(1));
  // The log is read through the open handle and then by name. "<refused>" takes the place of a
  // failed read, so that it cannot pass for an empty log.
  EXPECT_EQ(read_open_file(output->get()).value_or("<refused>"), "runner failed\n");
  EXPECT_EQ(content_of(root / "private" / "launcher-launch.log"), "runner failed\n");
  EXPECT_EQ(content_of(call(1) / "cwd"), path_to_utf8(root));
  EXPECT_EQ(split_at_nul(content_of(call(1) / "args")), request.arguments);
}

// Paths the launcher composes from the installation root and its own
// relative names, as the user sees them or the runner receives them: one
// separator, the system's.
TEST(Win32LauncherPaths, ComposedPathsUseBackslashesOnly) {
  // The root gets its "private" folder but no "scripts" folder: the launch log can be made, while
  // the launch has to stop at the missing runner script.
  TempFolder temp;
  const fs::path root = temp / utf8_path("Spiele \xC3\x9C") / "Launcher";
  fs::create_directories(root / "private");
  // A forward slash in the root itself would spoil the comparisons below, which append backslash
  // paths to this text, so the test ends here if it finds one.
  const std::string root_text = path_to_utf8(root);
  ASSERT_EQ(root_text.find('/'), std::string::npos) << root_text;
  const commands::Settings settings;

  // Index 5 is the script's path, the argument after "-File", in the same order as the list in the
  // runner test above. at() throws if the list is shorter.
  EXPECT_EQ(commands::runner_arguments(settings, root).at(5), root_text + "\\scripts\\run-usa.ps1");
  // The launch log is made once, where the launcher's relative name says.
  ASSERT_TRUE(commands::create_launch_log(root).has_value());
  EXPECT_TRUE(fs::is_regular_file(utf8_path(root_text + "\\private\\launcher-launch.log")));
  commands::LaunchEffects effects;
  // Any wait during the launch returns at once, so the test does not depend on real time.
  effects.sleep = [](std::chrono::milliseconds) {};
  const auto missing = commands::launch_game(root, settings, false, effects);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Runner script not found at: " + root_text + "\\scripts\\run-usa.ps1");
  // The status gives this path relative to the root, so the root's text is not part of it.
  EXPECT_EQ(commands::check_game_status(root).executablePath,
            "prototype-usa\\out\\build\\win-amd64-release\\grendo.exe");
}

}  // namespace
}  // namespace velmoria::platform
