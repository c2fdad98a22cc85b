// The shared test helpers: temporary folders, files, program doubles, children.
#include "support/test_support.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files.hpp"

namespace velmoria::testing {

// Both branches set path_ to a folder that this very call created, or throw. After a throw the
// destructor does not run, so nothing is removed.
TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name, taken when the folder did not exist yet.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate =
        std::filesystem::temp_directory_path() / ("velmoria-test-" + std::to_string(random()));
    // For a folder that exists already, create_directory returns false without an error, so a name
    // in use merely costs one of the 100 attempts.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
#else
  // mkdtemp writes the final name over the six X's, so it needs a writable string, and `pattern`
  // holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "velmoria-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  (void)platform::remove_tree(path_);
}

void write_text(const std::filesystem::path& path, std::string_view content) {
  // A bare file name such as "a.txt" has an empty parent path, for which there is nothing to
  // create.
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open leaves the stream failed and the write keeps it so, which lets one check after
  // the write cover both.
  if (!file)
    throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // On a stream that did not open, the first iterator already equals the end one, which gives the
  // empty text.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> log_lines_without_times(std::string_view log_content) {
  // Anchored to the start of the line: "[2024-05-01 12:00:00.123] [MAIN] ready" becomes "[MAIN]
  // ready", while a continuation line without a stamp stays as it is.
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
  std::vector<std::string> lines;
  std::istringstream stream{std::string(log_content)};
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
  }
  return lines;
}

std::filesystem::path source_folder() {
  return VELMORIA_SOURCE_DIR;
}

// The doubles, PATH and process helpers below are POSIX's; the Windows
// suites have their own (tests/platform/win32).
#ifndef _WIN32
ProgramDoubles::ProgramDoubles() : bin_(folder_ / "bin") {
  std::filesystem::create_directories(bin_);
  // One program stands behind all three names; the links differ only in the name it is called by.
  for (const char* name : {"pwsh", "tasklist", "wevtutil"}) {
    std::filesystem::create_symlink(VELMORIA_PROGRAM_DOUBLE, bin_ / name);
  }
  if (const char* path = std::getenv("PATH"))
    saved_path_ = path;
  ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  ::setenv("VELMORIA_DOUBLE_RECORD", (folder_ / "calls").c_str(), 1);
  ::unsetenv("VELMORIA_DOUBLE_BEHAVIOUR");
  ::unsetenv("VELMORIA_DOUBLE_ENV");
}

// This body runs before folder_ is destroyed, so PATH stops naming bin_ before that folder goes.
// The VELMORIA_DOUBLE_ variables are removed, not put back to earlier values.
ProgramDoubles::~ProgramDoubles() {
  ::setenv("PATH", saved_path_.c_str(), 1);
  ::unsetenv("VELMORIA_DOUBLE_RECORD");
  ::unsetenv("VELMORIA_DOUBLE_BEHAVIOUR");
  ::unsetenv("VELMORIA_DOUBLE_ENV");
}

// Every call overwrites the same file, so the latest text replaces the one before.
void ProgramDoubles::set_behaviour(std::string_view bash) {
  write_text(folder_ / "behaviour.sh", bash);
  ::setenv("VELMORIA_DOUBLE_BEHAVIOUR", (folder_ / "behaviour.sh").c_str(), 1);
}

void ProgramDoubles::record_environment(std::string_view comma_separated_names) {
  ::setenv("VELMORIA_DOUBLE_ENV", std::string(comma_separated_names).c_str(), 1);
}

// Deletes the link, not the program it points to; a name that has no link is no error.
void ProgramDoubles::remove(std::string_view name) {
  std::filesystem::remove(bin_ / name);
}

std::vector<ProgramDoubles::Call> ProgramDoubles::calls() const {
  std::vector<Call> calls;
  for (int n = 1;; ++n) {
    const auto call = folder_ / "calls" / ("call-" + std::to_string(n));
    // The first number without an "args" file ends the list, so a call still lacking that file
    // also hides those numbered after it.
    if (!std::filesystem::exists(call / "args"))
      return calls;
    Call recorded;
    recorded.name = read_text(call / "name");
    const std::string arguments = read_text(call / "args");
    // Relies on a NUL after every argument, the last included. That keeps empty ones: "-a", NUL,
    // NUL, "b", NUL gives "-a", "" and "b".
    for (std::size_t start = 0; start < arguments.size();) {
      const std::size_t end = arguments.find('\0', start);
      recorded.arguments.push_back(arguments.substr(start, end - start));
      start = end + 1;
    }
    std::string cwd = read_text(call / "cwd");
    if (!cwd.empty() && cwd.back() == '\n')
      cwd.pop_back();
    recorded.working_dir = cwd;
    std::istringstream environment(read_text(call / "env"));
    for (std::string line; std::getline(environment, line);)
      recorded.environment.push_back(line);
    calls.push_back(std::move(recorded));
  }
}

// Nested objects must end in reverse order, as each puts back the PATH it found.
FirstOnPath::FirstOnPath(const std::filesystem::path& folder) {
  if (const char* path = std::getenv("PATH"))
    saved_path_ = path;
  ::setenv("PATH", (folder.string() + ":" + saved_path_).c_str(), 1);
}

FirstOnPath::~FirstOnPath() {
  ::setenv("PATH", saved_path_.c_str(), 1);
}

std::string name_of(PowerShell which) {
  return which == PowerShell::real ? "RealPowerShell" : "StandIn";
}

std::optional<std::filesystem::path> powershell_folder(PowerShell which) {
  if (which == PowerShell::stand_in)
    return source_folder() / "tools" / "sample-pwsh";
  // The search runs at the first request for real PowerShell, and its answer, found or not, stays
  // for the life of the process; later changes to PATH do not alter it.
  static const std::optional<std::filesystem::path> real = [] {
    platform::SpawnRequest request;
    request.program = "bash";
    request.arguments = {(source_folder() / "tools" / "find-pwsh.sh").string()};
    // Doubles on PATH are no PowerShell, but must not record being asked.
    request.environment = {{"VELMORIA_DOUBLE_RECORD", std::nullopt}};
    request.stdin_stream = platform::Stdio::null();
    const auto found = run_to_end(request);
    std::string path = found.out.substr(0, found.out.find('\n'));
    // Needs both a successful exit and a non-empty first line; "/opt/ps/pwsh" then gives
    // "/opt/ps".
    return found.status.success() && !path.empty()
               ? std::optional(std::filesystem::path(path).parent_path())
               : std::nullopt;
  }();
  return real;
}

void kill_process_tree(int pid) {
  // The whole tree is found first: a killed parent's children move to another.
  std::multimap<int, int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // A process may end while the tree is read: its entry is then skipped.
    std::string stat;
    try {
      stat = read_text(entry.path() / "stat");
    } catch (const std::exception&) {
      continue;
    }
    // The program's name stands in parentheses and may itself hold spaces or ")", so the fields
    // are counted from the last one: "42 (a) b) S 7" leaves "S 7", state S and parent 7.
    const auto after_name = stat.rfind(')');
    if (after_name == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(after_name + 1));
    std::string state;
    int parent = 0;
    if (fields >> state >> parent)
      children.emplace(parent, std::stoi(name));
  }
  std::vector<int> tree = {pid};
  // The list grows while it is walked, hence an index, which push_back cannot invalidate. With 10
  // the parent of 11 and 12, and 11 of 13, it becomes 10, 11, 12, 13.
  for (std::size_t next = 0; next < tree.size(); ++next) {
    const auto [first, last] = children.equal_range(tree[next]);
    for (auto child = first; child != last; ++child)
      tree.push_back(child->second);
  }
  for (const int member : tree)
    ::kill(member, SIGKILL);
}
WatchedChild::WatchedChild(platform::SpawnRequest request) {
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  auto started = platform::spawn(request);
  if (!started)
    throw std::runtime_error("cannot start " + request.program.string() + ": " + started.error());
  // child_ must be in place before the readers start, because they use its pipes.
  child_ = std::move(*started);
  out_reader_ = std::thread([this] { drain(*child_.stdout_pipe, out_); });
  err_reader_ = std::thread([this] { drain(*child_.stderr_pipe, err_); });
}

// Stopping comes first, since finish() waits for streams that a running child may keep open. The
// threads must be joined before their destructors run, or the program would terminate.
WatchedChild::~WatchedChild() {
  stop();
  finish();
}

std::string WatchedChild::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string WatchedChild::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

bool WatchedChild::running() {
  const auto state = child_.try_wait();
  // False both for an ended child and for a failed query.
  return state && !state->has_value();
}

bool WatchedChild::wait_for_output(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    // Searches everything received since the start, so text that came before this call counts too.
    if (out().find(text) != std::string::npos)
      return true;
    if (!running()) {
      // What it wrote last may still be on its way through the pipe.
      finish();
      return out().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void WatchedChild::stop() {
  // An ended child's id may already belong to another process, so it is not signalled.
  if (running())
    kill_process_tree(child_.id());
}

// May be called again, as the destructor does after wait_for_output(): joined threads are skipped.
// The caller must not hold mutex_, which the readers need to get to their end.
std::optional<platform::ExitStatus> WatchedChild::finish() {
  if (out_reader_.joinable())
    out_reader_.join();
  if (err_reader_.joinable())
    err_reader_.join();
  auto status = child_.wait();
  return status ? std::optional(*status) : std::nullopt;
}

void WatchedChild::drain(platform::PipeReader& pipe, std::string& into) {
  char buffer[4096];
  for (;;) {
    const auto count = pipe.read(buffer);
    if (!count || *count == 0)
      return;
    // Locked only after the read has returned, so out() and err() are not held up while the pipe
    // is silent.
    std::lock_guard lock(mutex_);
    into.append(buffer, *count);
  }
}
#endif

Finished run_to_end(platform::SpawnRequest request) {
  using Kind = platform::Stdio::Kind;
  // A stream the caller directed elsewhere keeps its setting; without a pipe its text in the
  // result stays empty.
  if (request.stdout_stream.kind == Kind::inherit)
    request.stdout_stream = platform::Stdio::pipe();
  if (request.stderr_stream.kind == Kind::inherit)
    request.stderr_stream = platform::Stdio::pipe();
  auto child = platform::spawn(request);
  if (!child)
    throw std::runtime_error("cannot start " + request.program.string() + ": " + child.error());
  Finished finished;
  std::thread err_reader([&] {
    if (child->stderr_pipe)
      finished.err = child->stderr_pipe->read_to_end().value_or("");
  });
  if (child->stdout_pipe)
    finished.out = child->stdout_pipe->read_to_end().value_or("");
  // Joined before the wait, so finished.err is complete and an exception from value() cannot meet
  // a thread still joinable.
  err_reader.join();
  finished.status = child->wait().value();
  return finished;
}

}  // namespace velmoria::testing
