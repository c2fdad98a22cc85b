// Reading what a child writes to its pipes without either stream blocking the other.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace velmoria::commands {

// Where the pieces of a child's two output streams go, each stream's in the
// order written. A missing function drops that stream's pieces (it is still
// read). Standard error's pieces arrive on a thread of their own, so the two
// functions must not share state unguarded.
struct ChildOutputReaders {
  std::function<void(std::string_view piece)> on_stdout;
  std::function<void(std::string_view piece)> on_stderr;
};

// Why a stream could not be read to its end, per stream ("standard output:
// <the system's text>"). Everything read before the failure was passed on;
// the stream was then closed, so the child's later writes to it fail rather
// than block.
struct StreamReadErrors {
  std::optional<std::string> out;
  std::optional<std::string> err;
  // Standard output's, else standard error's.
  const std::optional<std::string>& first() const { return out ? out : err; }
};

// How a drained child ended.
struct DrainedChild {
  // The child's exit status, or why waiting for it failed.
  std::expected<platform::ExitStatus, std::string> status;
  StreamReadErrors read_errors;
};

// Reads both streams side by side to their ends, so a child that fills one
// pipe while the other is being read never blocks: standard error on a
// guarded thread named `stderr_thread_name`, standard output on the calling
// thread. A stream that is not open counts as already ended. When no thread
// can be started, standard error is closed and that is its read error.
StreamReadErrors drain_output(platform::PipeReader& out, platform::PipeReader& err,
                              const ChildOutputReaders& readers, std::string stderr_thread_name);

// Starts the child, hands it to `started` (to note its process group, say),
// drains its piped output streams as drain_output does and then waits for it:
// it returns once the child has ended and every holder of its pipes (a
// background grandchild too) has let go of them. The error is why the child
// could not start, the system's text.
std::expected<DrainedChild, std::string> run_and_drain(
    const platform::SpawnRequest& request, const ChildOutputReaders& readers,
    std::string stderr_thread_name,
    const std::function<void(const platform::Child&)>& started = {});

// Reads one stream to its end on the calling thread (what a child that has
// ended left in it, say): the same rules as drain_output, the text read and,
// when the stream failed, why ("standard error: ...").
struct StreamText {
  std::string text;
  std::optional<std::string> read_error;
};
StreamText read_to_end(platform::PipeReader& stream, std::string_view stream_name);

// Runs a helper program to its end and returns its standard output, which the
// request must pipe (standard error, piped too, is read and dropped). The
// error is why the child could not start or its standard output could not be
// read ("Failed to read the output of <program>: standard output: ..."); its
// exit status is not looked at.
std::expected<std::string, std::string> run_for_output(const platform::SpawnRequest& request,
                                                       std::string stderr_thread_name);

}  // namespace velmoria::commands
