// Draining a child's two streams: no blocking, every piece kept, read failures reported.
#include "commands/child_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

// The script goes to `sh -c` as one argument, so redirections such as `>&2` are the shell's work.
// Both output streams are pipes because the drain reads one end of each.
platform::SpawnRequest shell(std::string script) {
  platform::SpawnRequest request;
  request.program = "sh";
  request.arguments = {"-c", std::move(script)};
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  return request;
}

// What arrived on each stream, pieces joined.
struct Collected {
  // Held by both callbacks while they append, so pieces may come from two threads at once. The
  // tests read the strings without it, after the draining call has returned.
  std::mutex mutex;
  std::string out;
  std::string err;
  // The callbacks capture this object, so it has to outlive the run that uses them.
  ChildOutputReaders readers() {
    return {[this](std::string_view piece) {
              std::lock_guard lock(mutex);
              out.append(piece);
            },
            [this](std::string_view piece) {
              std::lock_guard lock(mutex);
              err.append(piece);
            }};
  }
};

// 1,048,576 bytes, the amount each script writes to each stream; the loop reaches it as 4 *
// 262,144.
constexpr std::size_t mebibyte = 1024 * 1024;

TEST(ChildOutput, BothStreamsAreReadWhileEitherFillsItsPipe) {
  // Each stream is far beyond a pipe's buffer, written one after the other
  // and then interleaved: read in turn, the child would block forever.
  for (const char* script : {"head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero",
                             "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2",
                             "for i in 1 2 3 4; do head -c 262144 /dev/zero; "
                             "head -c 262144 /dev/zero >&2; done"}) {
    Collected collected;
    const auto drained = run_and_drain(shell(script), collected.readers(), "test stderr");
    ASSERT_TRUE(drained.has_value()) << script;
    EXPECT_TRUE(drained->status.value().success()) << script;
    EXPECT_FALSE(drained->read_errors.first()) << script;
    EXPECT_EQ(collected.out.size(), mebibyte) << script;
    EXPECT_EQ(collected.err.size(), mebibyte) << script;
  }
}

TEST(ChildOutput, ReturnsOnlyOnceEveryHolderOfThePipesHasLetGo) {
  Collected collected;
  bool started = false;
  // The background subshell inherits both write ends and holds them for about a second after the
  // shell has exited with 3. Getting the late lines shows that reading goes on to end of file, not
  // just to the child's exit, while the status is still the shell's own.
  const auto drained =
      run_and_drain(shell("( sleep 1; echo late; echo late error >&2 ) & echo early; exit 3"),
                    collected.readers(), "test stderr",
                    [&started](const platform::Child& child) { started = child.id() != 0; });
  ASSERT_TRUE(drained.has_value());
  EXPECT_TRUE(started);
  EXPECT_EQ(drained->status.value(), platform::ExitStatus::exited(3));
  EXPECT_EQ(collected.out, "early\nlate\n");
  EXPECT_EQ(collected.err, "late error\n");
}

TEST(ChildOutput, AStreamThatFailsIsReportedAndTheOtherIsStillReadWhole) {
  // Reading a folder fails (EISDIR), the way a broken pipe end would.
  for (const bool output_fails : {false, true}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "every byte of the good stream\nand its tail";
    // Small enough for an empty pipe, so it does not block although nobody reads yet. The write
    // end is closed next, or the reader would never see the end of the stream.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    platform::PipeReader good{platform::OwnedHandle(fds[0])};
    // Opening the folder succeeds; the error appears at the first read, inside the call under
    // test.
    platform::PipeReader broken{platform::OwnedHandle(::open("/", O_RDONLY | O_CLOEXEC))};

    Collected collected;
    const auto errors = output_fails
                            ? drain_output(broken, good, collected.readers(), "test stderr")
                            : drain_output(good, broken, collected.readers(), "test stderr");
    const std::string failed = std::string(output_fails ? "standard output" : "standard error") +
                               ": Is a directory (os error 21)";
    EXPECT_EQ(errors.first(), failed);
    // The good stream's own error slot stays empty: one failure is not charged to both.
    EXPECT_EQ(output_fails ? errors.err : errors.out, std::nullopt);
    EXPECT_EQ(output_fails ? collected.err : collected.out, text);
    EXPECT_FALSE(good.is_open());
    EXPECT_FALSE(broken.is_open());
  }
}

TEST(ChildOutput, ReadingOneStreamToItsEndKeepsTheTextOrSaysWhyNot) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "said\nlast", 9), 9);
  ::close(fds[1]);
  platform::PipeReader good{platform::OwnedHandle(fds[0])};
  const auto read = read_to_end(good, "standard error");
  EXPECT_EQ(read.text, "said\nlast");
  EXPECT_EQ(read.read_error, std::nullopt);

  platform::PipeReader broken{platform::OwnedHandle(::open("/", O_RDONLY | O_CLOEXEC))};
  const auto failed = read_to_end(broken, "standard error");
  EXPECT_EQ(failed.text, "");
  EXPECT_EQ(failed.read_error, "standard error: Is a directory (os error 21)");
  EXPECT_FALSE(broken.is_open());
}

TEST(ChildOutput, RunForOutputGivesStandardOutputAndWhyNothingRan) {
  // Backslashes are halved twice, by C++ and then by printf: four here, two in the script, one in
  // the output. The mebibyte on standard error must be drained for the run to finish, yet it is
  // not part of the result.
  auto request = shell("printf 'C:\\\\Games\\\\grendo.iso\\r\\n'; head -c 1048576 /dev/zero >&2");
  EXPECT_EQ(run_for_output(request, "test stderr"), "C:\\Games\\grendo.iso\r\n");

  // Now the spawn itself fails, and the error is the bare system text, without the "test stderr"
  // label.
  request.program = "velmoria-no-such-program";
  EXPECT_EQ(run_for_output(request, "test stderr"),
            std::unexpected(std::string("No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace velmoria::commands
