// Child processes (posix/process_posix.cpp, win32/process_win32.cpp): spawn, pipes, groups.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/exit_status.hpp"
#include "platform/native_handle.hpp"

namespace velmoria::platform {

// Windows process creation flags. They are carried with every request so the
// Windows layer can pass them on; the POSIX layer has no use for them.
inline constexpr std::uint32_t create_no_window = 0x08000000;

// Where one standard stream of a child goes.
struct Stdio {
  enum class Kind { inherit, null, pipe, file, open_file };
  Kind kind = Kind::inherit;
  std::filesystem::path path;  // for Kind::file
  bool append = false;         // for Kind::file: append instead of truncating
  // For Kind::open_file: a file the caller has opened. The child gets a copy
  // of this very handle, so no name is looked up again between the caller's
  // open and the child's start; the caller keeps its own handle.
  std::shared_ptr<const OwnedHandle> handle;

  static Stdio inherit() { return {}; }
  static Stdio null() { return {Kind::null, {}, false, {}}; }
  static Stdio pipe() { return {Kind::pipe, {}, false, {}}; }
  // Opened by name in the child's start: only for files nobody else can swap.
  static Stdio file(std::filesystem::path file_path, bool append_to_file) {
    return {Kind::file, std::move(file_path), append_to_file, {}};
  }
  static Stdio open_file(std::shared_ptr<const OwnedHandle> file) {
    return {Kind::open_file, {}, false, std::move(file)};
  }
};

struct SpawnRequest {
  // A bare name is searched on PATH (the search the system does for a command);
  // a name with a separator is used as given. A path, not text: an executable's
  // own path is passed on exactly (`path_from_utf8` makes one from text).
  std::filesystem::path program;
  // An argument holding a NUL cannot be passed whole; the spawn refuses it.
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
  // The child leads a process group of its own (a job object on Windows), so
  // that it can be ended together with everything it started
  // (`Child::process_group`, `end_process_group`).
  bool own_process_group = false;
};

// The group of processes a child spawned with `own_process_group` leads: on
// POSIX the process group named by the leader's id, on Windows the job object
// the child was put in at its start (shared by every copy of the token, closed
// with the last). Copyable, so whoever cancels can hold one while another
// thread waits for the child. An empty token names no group.
class ProcessGroup {
 public:
  ProcessGroup() = default;
  explicit ProcessGroup(ProcessId leader) : leader_(leader) {}
  explicit ProcessGroup(std::shared_ptr<const OwnedHandle> job) : job_(std::move(job)) {}

  ProcessId leader() const { return leader_; }
  NativeHandle job() const { return job_ ? job_->get() : no_native_handle; }
  bool empty() const { return leader_ == 0 && !job_; }

 private:
  ProcessId leader_ = 0;
  std::shared_ptr<const OwnedHandle> job_;
};

// Ends, forcibly, every process of the group: the child and every process it
// started that stayed in its group (job). A group whose processes have all
// ended is not an error; an empty token is. Callable from any thread, also
// while another waits for the child.
std::expected<void, std::string> end_process_group(const ProcessGroup& group);

// The reading end of a child's output pipe. Move-only; closes itself.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(OwnedHandle handle) : handle_(std::move(handle)) {}

  // Reads what is there, blocking until something is; 0 at the end of the
  // stream (on Windows also when the writing end has been closed).
  std::expected<std::size_t, std::string> read(std::span<char> buffer);
  // Everything up to the end of the stream.
  std::expected<std::string, std::string> read_to_end();
  bool is_open() const { return handle_.valid(); }
  void close() { handle_.reset(); }
  NativeHandle native_handle() const { return handle_.get(); }

 private:
  OwnedHandle handle_;
};

// A started child process. Waiting is explicit; dropping a Child lets the
// process run on (its pipes and its handle are closed).
class Child {
 public:
  Child() = default;
  // For the platform layer: the child's id, its process handle (Windows; none
  // on POSIX, where the id is enough), the group it leads (empty unless
  // spawned with `own_process_group`) and the reading ends of its pipes.
  Child(ProcessId id, OwnedHandle process, ProcessGroup group, std::optional<PipeReader> out,
        std::optional<PipeReader> err)
      : id_(id),
        process_(std::move(process)),
        group_(std::move(group)),
        stdout_pipe(std::move(out)),
        stderr_pipe(std::move(err)) {}
  Child(Child&& other) noexcept = default;
  Child& operator=(Child&& other) noexcept = default;

  ProcessId id() const { return id_; }
  NativeHandle native_handle() const { return process_.get(); }
  // The group the child leads; empty unless spawned with `own_process_group`.
  const ProcessGroup& process_group() const { return group_; }
  // Blocks until the child has ended.
  std::expected<ExitStatus, std::string> wait();
  // The status when the child has ended, std::nullopt while it runs.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Waits at most `timeout` for the child to end: its status, or std::nullopt
  // when it still runs.
  std::expected<std::optional<ExitStatus>, std::string> wait_for(std::chrono::milliseconds timeout);
  // Ends the child forcibly (SIGKILL; TerminateProcess on Windows).
  std::expected<void, std::string> kill();

 private:
  ProcessId id_ = 0;
  OwnedHandle process_;
  ProcessGroup group_;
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
