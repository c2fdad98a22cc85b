#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/exit_status.hpp"

namespace velmoria::platform {

// Windows process creation flags. They are carried with every request so the
// Windows layer can pass them on; the POSIX layer has no use for them.
inline constexpr std::uint32_t create_no_window = 0x08000000;

// Where one standard stream of a child goes.
struct Stdio {
  enum class Kind { inherit, null, pipe, file };
  Kind kind = Kind::inherit;
  std::filesystem::path path;  // for Kind::file
  bool append = false;         // for Kind::file: append instead of truncating

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::null, {}, false}; }
  static Stdio pipe() { return {Kind::pipe, {}, false}; }
  static Stdio file(std::filesystem::path file_path, bool append_to_file) {
    return {Kind::file, std::move(file_path), append_to_file};
  }
};

struct SpawnRequest {
  // A bare name is searched on PATH (the search the system does for a command);
  // a name with a separator is used as given.
  std::string program;
  std::vector<std::string> arguments;
  // Working folder of the child; inherited when empty.
  std::optional<std::filesystem::path> working_dir;
  // Changes to the inherited environment: a value sets, std::nullopt removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  Stdio stdin_stream = Stdio::inherit();
  Stdio stdout_stream = Stdio::inherit();
  Stdio stderr_stream = Stdio::inherit();
  // Standard error goes where standard output goes (a second handle to the same
  // file or pipe); stderr_stream is then ignored.
  bool stderr_to_stdout = false;
  std::uint32_t creation_flags = 0;
  // The child leads a process group of its own, so that it can be ended
  // together with everything it started (`end_process_group`).
  bool own_process_group = false;
};

// Ends, forcibly, the process group led by the child `leader` (one spawned with
// `own_process_group`): the child and every process it started that stayed in
// its group. Callable from any thread, also while another waits for the child.
std::expected<void, std::string> end_process_group(int leader);

// The reading end of a child's output pipe. Move-only; closes itself.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(int fd) : fd_(fd) {}
  PipeReader(PipeReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  // Reads what is there, blocking until something is; 0 at the end of the stream.
  std::expected<std::size_t, std::string> read(std::span<char> buffer);
  // Everything up to the end of the stream.
  std::expected<std::string, std::string> read_to_end();
  bool is_open() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

// A started child process. Waiting is explicit; dropping a Child lets the
// process run on (its pipes are closed).
class Child {
 public:
  Child() = default;
  Child(int pid, std::optional<PipeReader> out, std::optional<PipeReader> err)
      : pid_(pid), stdout_pipe(std::move(out)), stderr_pipe(std::move(err)) {}
  Child(Child&& other) noexcept = default;
  Child& operator=(Child&& other) noexcept = default;

  int id() const { return pid_; }
  // Blocks until the child has ended.
  std::expected<ExitStatus, std::string> wait();
  // The status when the child has ended, std::nullopt while it runs.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Ends the child forcibly (SIGKILL; TerminateProcess on Windows).
  std::expected<void, std::string> kill();

 private:
  int pid_ = -1;
  std::optional<ExitStatus> status_;

 public:
  std::optional<PipeReader> stdout_pipe;
  std::optional<PipeReader> stderr_pipe;
};

// Starts a child. The error text is the system's ("... (os error N)").
std::expected<Child, std::string> spawn(const SpawnRequest& request);

// The first PATH entry holding an executable file of that name.
std::optional<std::filesystem::path> find_program_on_path(const std::string& name,
                                                          const std::string& path_variable);

}  // namespace velmoria::platform
