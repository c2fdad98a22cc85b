// Draining a child's two output streams: standard error on a guarded thread, standard output here.
#include "commands/child_output.hpp"

#include <array>
#include <system_error>
#include <thread>
#include <utility>

#include "diagnostics/panic.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::commands {
namespace {

constexpr std::size_t read_buffer_size = 8 * 1024;

// Reads the stream to its end, passing every piece on. A read error is not
// retried (it would most likely repeat, and the run must come to an end): it
// ends the stream, and is returned.
std::optional<std::string> read_stream(platform::PipeReader& stream,
                                       const std::function<void(std::string_view)>& take,
                                       std::string_view stream_name) {
  std::optional<std::string> failure;
  std::array<char, read_buffer_size> buffer;
  while (stream.is_open()) {
    const auto count = stream.read(buffer);
    if (!count) {
      failure = std::string(stream_name) + ": " + count.error();
      break;
    }
    if (*count == 0)
      break;
    if (take)
      take(std::string_view(buffer.data(), *count));
  }
  stream.close();
  return failure;
}

// Joins the reader even when the calling thread's reading throws, so no
// joinable thread is ever destroyed.
struct JoinOnExit {
  std::optional<std::thread>& thread;
  ~JoinOnExit() {
    if (thread && thread->joinable())
      thread->join();
  }
};

}  // namespace

StreamReadErrors drain_output(platform::PipeReader& out, platform::PipeReader& err,
                              const ChildOutputReaders& readers, std::string stderr_thread_name) {
  StreamReadErrors errors;
  std::optional<std::thread> err_reader;
  if (err.is_open()) {
    try {
      err_reader = diagnostics::start_guarded_thread(std::move(stderr_thread_name), [&] {
        errors.err = read_stream(err, readers.on_stderr, "standard error");
      });
    } catch (const std::system_error& error) {
      // Read one after the other, a full pipe would block the child forever.
      err.close();
      errors.err = std::string("standard error: no thread could be started to read it (") +
                   error.what() + ")";
    }
  }
  {
    JoinOnExit join{err_reader};
    errors.out = read_stream(out, readers.on_stdout, "standard output");
  }
  return errors;
}

StreamText read_to_end(platform::PipeReader& stream, std::string_view stream_name) {
  StreamText read;
  read.read_error = read_stream(
      stream, [&read](std::string_view piece) { read.text.append(piece); }, stream_name);
  return read;
}

std::expected<DrainedChild, std::string> run_and_drain(
    const platform::SpawnRequest& request, const ChildOutputReaders& readers,
    std::string stderr_thread_name, const std::function<void(const platform::Child&)>& started) {
  auto child = platform::spawn(request);
  if (!child)
    return std::unexpected(child.error());
  if (started)
    started(*child);
  platform::PipeReader out = std::move(child->stdout_pipe).value_or(platform::PipeReader{});
  platform::PipeReader err = std::move(child->stderr_pipe).value_or(platform::PipeReader{});
  child->stdout_pipe.reset();
  child->stderr_pipe.reset();
  DrainedChild drained;
  drained.read_errors = drain_output(out, err, readers, std::move(stderr_thread_name));
  drained.status = child->wait();
  return drained;
}

std::expected<std::string, std::string> run_for_output(const platform::SpawnRequest& request,
                                                       std::string stderr_thread_name) {
  std::string output;
  ChildOutputReaders readers;
  readers.on_stdout = [&output](std::string_view piece) { output.append(piece); };
  auto drained = run_and_drain(request, readers, std::move(stderr_thread_name));
  if (!drained)
    return std::unexpected(drained.error());
  if (const auto& failure = drained->read_errors.out) {
    return std::unexpected("Failed to read the output of " +
                           platform::path_to_utf8(request.program.filename()) + ": " + *failure);
  }
  return output;
}

}  // namespace velmoria::commands
