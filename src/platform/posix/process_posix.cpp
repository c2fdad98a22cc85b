// Child processes on POSIX: posix_spawn, pipes, process groups, waiting.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

// Starts child processes, waits for them and ends them. spawn finds the program, turns each
// requested stream into an action that the child carries out before it runs the program, and
// returns a Child holding the process id and the readers for piped output. The wait methods
// collect the exit status once and keep it in the Child, because the system forgets a process
// after it has been waited for and may give its id to another. PipeFds and FileActions release
// what spawn acquired on its early returns.
extern char** environ;

namespace velmoria::platform {
namespace {

// Ties the action list to a scope. It is not copyable, since two copies would destroy the same
// underlying memory.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Closes both ends of a pipe unless released.
struct PipeFds {
  // A value of -1 means no descriptor is held; storing it after handing an end over keeps the
  // destructor from closing that end.
  int read_end = -1;
  int write_end = -1;
  ~PipeFds() {
    if (read_end >= 0)
      ::close(read_end);
    if (write_end >= 0)
      ::close(write_end);
  }
};

// The waits here do not ask for stopped children, so a status is either a signal or an exit. A
// child that returns 3 becomes exited(3); one ended by SIGKILL becomes signaled(9).
ExitStatus decode_wait_status(int status) {
  if (WIFSIGNALED(status)) {
    return ExitStatus::signaled(WTERMSIG(status));
  }
  return ExitStatus::exited(static_cast<std::uint32_t>(WEXITSTATUS(status)));
}

// The regular-file test is needed because folders commonly pass the X_OK check as well.
bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Lays the request's changes over the launcher's own environment, keeping its order. With A=1 and
// B=2 inherited, and a request that removes B and sets C to 3, the child gets A=1 and C=3.
std::vector<std::string> child_environment(const SpawnRequest& request) {
  std::map<std::string, std::string> variables;
  std::vector<std::string> order;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string::npos)
      continue;
    std::string name = text.substr(0, equals);
    // For a name that occurs twice in environ, the first entry wins.
    if (variables.emplace(name, text.substr(equals + 1)).second)
      order.push_back(name);
  }
  for (const auto& [name, value] : request.environment) {
    if (value) {
      if (variables.insert_or_assign(name, *value).second)
        order.push_back(name);
    } else {
      // The name stays in the order list; the lookup below skips it because the map no longer has
      // it.
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& name : order) {
    if (auto found = variables.find(name); found != variables.end()) {
      result.push_back(name + "=" + found->second);
    }
  }
  return result;
}

}  // namespace

// A result of 0 for a non-empty buffer means the end of the stream: no process holds the write end
// any more.
std::expected<std::size_t, std::string> PipeReader::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(handle_.get(), buffer.data(), buffer.size());
    if (count >= 0)
      return static_cast<std::size_t>(count);
    if (errno != EINTR)
      return std::unexpected(last_os_error_text());
  }
}

std::expected<ExitStatus, std::string> Child::wait() {
  // After a successful wait the id may belong to another process, so it must not be waited for
  // again.
  if (status_)
    return *status_;
  // Id 0 would name every child (and, for kill, the launcher's own group).
  if (id_ == 0)
    return std::unexpected(os_error_text(ECHILD));
  int status = 0;
  for (;;) {
    if (::waitpid(static_cast<pid_t>(id_), &status, 0) == static_cast<pid_t>(id_))
      break;
    if (errno != EINTR)
      return std::unexpected(last_os_error_text());
  }
  status_ = decode_wait_status(status);
  return *status_;
}

// An empty optional means the child is still running; an error means its state could not be read.
std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
  if (status_)
    return status_;
  if (id_ == 0)
    return std::unexpected(os_error_text(ECHILD));
  int status = 0;
  const pid_t result = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
  if (result < 0)
    return std::unexpected(last_os_error_text());
  if (result == 0)
    return std::optional<ExitStatus>{};
  status_ = decode_wait_status(status);
  return status_;
}

std::expected<std::optional<ExitStatus>, std::string> Child::wait_for(
    std::chrono::milliseconds timeout) {
  // POSIX has no wait with a time limit for one child; a short poll costs
  // nothing next to the times it is used for.
  constexpr std::chrono::milliseconds poll_interval{20};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto state = try_wait();
    if (!state || *state)
      return state;
    // The state is tested before the time, so a timeout of zero still checks once. With 50 ms the
    // sleeps are about 20, 20 and 10 ms, and less than a whole millisecond left counts as none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero())
      return state;
    std::this_thread::sleep_for(std::min(left, poll_interval));
  }
}

// Only sends the signal: the child must still be waited for to collect its status. A child already
// collected counts as success, and its old id is not signalled.
std::expected<void, std::string> Child::kill() {
  if (status_)
    return {};
  if (id_ == 0)
    return std::unexpected(os_error_text(ESRCH));
  if (::kill(static_cast<pid_t>(id_), SIGKILL) != 0)
    return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> end_process_group(const ProcessGroup& group) {
  // A group that has already ended is not an error: there is nothing to end.
  const auto leader = static_cast<pid_t>(group.leader());
  if (leader <= 0)
    return std::unexpected(os_error_text(ESRCH));
  // A negative id addresses the whole group. Zero was refused above because it would mean the
  // launcher's own group.
  if (::kill(-leader, SIGKILL) != 0 && errno != ESRCH)
    return std::unexpected(last_os_error_text());
  return {};
}

// For "/usr/bin::/bin" the folders tried are /usr/bin, the current one and /bin, and the first
// match wins. An empty variable counts as one empty entry.
std::optional<std::filesystem::path> find_program_on_path(const std::string& name,
                                                          const std::string& path_variable) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path_variable.find(':', start);
    // On the last entry end is npos, and substr cuts the oversized length down to the rest of the
    // text.
    const std::string_view entry = std::string_view(path_variable).substr(start, end - start);
    // An empty PATH entry means the current folder.
    const auto candidate =
        std::filesystem::path(entry.empty() ? std::string_view(".") : entry) / name;
    if (is_executable_file(candidate))
      return candidate;
    if (end == std::string::npos)
      return std::nullopt;
    start = end + 1;
  }
}

std::expected<Child, std::string> spawn(const SpawnRequest& request) {
  std::filesystem::path program = request.program;
  // posix_spawn does no PATH search, so a bare name is resolved here, using the launcher's PATH
  // and not one set in request.environment.
  if (request.program.native().find('/') == std::string::npos) {
    const auto found = find_program_on_path(request.program.native(), get_env("PATH").value_or(""));
    if (!found)
      return std::unexpected(os_error_text(ENOENT));
    program = *found;
  }

  // A NUL would end the argument there: the child would run with another value.
  for (const auto& argument : request.arguments) {
    if (argument.find('\0') != std::string::npos)
      return std::unexpected(os_error_text(EINVAL));
  }

  FileActions actions;
  PipeFds out_pipe;
  PipeFds err_pipe;
  // Records how one stream is set up and returns an empty string on success. Files are opened
  // later, in the child, so a failure to open one shows up in the result of posix_spawn; a pipe is
  // created at once.
  const auto route = [&](const Stdio& stdio, int target, PipeFds& pipe_fds) -> std::string {
    switch (stdio.kind) {
      case Stdio::Kind::inherit:
        return {};
      case Stdio::Kind::null:
        posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null",
                                         target == 0 ? O_RDONLY : O_WRONLY, 0);
        return {};
      case Stdio::Kind::file: {
        // Output files are created if absent, then either added to or emptied; the mode 0644 is
        // still reduced by the umask.
        const int flags =
            target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | (stdio.append ? O_APPEND : O_TRUNC);
        posix_spawn_file_actions_addopen(actions.get(), target, stdio.path.c_str(), flags, 0644);
        return {};
      }
      case Stdio::Kind::open_file:
        if (!stdio.handle || !stdio.handle->valid())
          return os_error_text(EBADF);
        posix_spawn_file_actions_adddup2(actions.get(), stdio.handle->get(), target);
        return {};
      case Stdio::Kind::pipe: {
        int fds[2];
        // Close-on-exec removes both original ends from the child, leaving only the copy made by
        // dup2, which does not carry that flag. A leftover write end would keep the reader from
        // seeing the end of the stream.
        if (::pipe2(fds, O_CLOEXEC) != 0)
          return last_os_error_text();
        pipe_fds.read_end = fds[0];
        pipe_fds.write_end = fds[1];
        // Standard input reads from the pipe; output streams write into it.
        posix_spawn_file_actions_adddup2(actions.get(), target == 0 ? fds[0] : fds[1], target);
        return {};
      }
    }
    return {};
  };
  PipeFds in_pipe;
  if (auto error = route(request.stdin_stream, 0, in_pipe); !error.empty()) {
    return std::unexpected(error);
  }
  if (auto error = route(request.stdout_stream, 1, out_pipe); !error.empty()) {
    return std::unexpected(error);
  }
  if (request.stderr_to_stdout) {
    // Actions run in the order they were added, so descriptor 1 already points at its final target
    // when it is copied to 2.
    posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  } else if (auto error = route(request.stderr_stream, 2, err_pipe); !error.empty()) {
    return std::unexpected(error);
  }
  if (request.working_dir && !request.working_dir->empty()) {
    // Runs after the opens above, so relative stream paths start from the launcher's folder, while
    // a relative program path is resolved from the new one.
    posix_spawn_file_actions_addchdir_np(actions.get(), request.working_dir->c_str());
  }

  std::vector<std::string> argument_texts;
  // The child sees the program name as the caller wrote it, not the path found in PATH.
  argument_texts.push_back(request.program.native());
  argument_texts.insert(argument_texts.end(), request.arguments.begin(), request.arguments.end());
  // Holds pointers into argument_texts, which must not change or go away before posix_spawn
  // returns; envp depends on environment_texts in the same way.
  std::vector<char*> argv;
  for (auto& text : argument_texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  auto environment_texts = child_environment(request);
  std::vector<char*> envp;
  for (auto& text : environment_texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own lets end_process_group reach the child together with those descendants that
  // stay in the group.
  if (request.own_process_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);  // the child's own id names the group
  }
  pid_t pid = -1;
  const int result =
      posix_spawn(&pid, program.c_str(), actions.get(), &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (result != 0)
    return std::unexpected(os_error_text(result));

  std::optional<PipeReader> out;
  std::optional<PipeReader> err;
  // The exchange moves ownership to the reader and leaves -1 behind, so the descriptor is closed
  // once.
  if (out_pipe.read_end >= 0)
    out.emplace(OwnedHandle(std::exchange(out_pipe.read_end, -1)));
  if (err_pipe.read_end >= 0)
    err.emplace(OwnedHandle(std::exchange(err_pipe.read_end, -1)));
  const auto id = static_cast<ProcessId>(pid);
  // The write ends close here, in the parent, so the readers see the end of the
  // stream once the child (and its own children) let go of them.
  return Child(id, OwnedHandle(), request.own_process_group ? ProcessGroup(id) : ProcessGroup(),
               std::move(out), std::move(err));
}

}  // namespace velmoria::platform
