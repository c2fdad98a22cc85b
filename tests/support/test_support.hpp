// What every C++ test shares: environment, folders, files, PowerShell doubles, children.
#pragma once

#include <optional>

#include <cstdlib>

#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.hpp"

namespace velmoria::testing {

// Sets an environment variable for one test; afterwards it has its old value
// again, or is removed if it had none. On Windows an empty value removes the
// variable instead of setting it empty.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
      saved_ = old;
    set(name_, value);
  }
  ~ScopedEnvironment() {
    if (saved_)
      set(name_, *saved_);
    else
      unset(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // The C runtime's copy and the process environment that children inherit.
#ifdef _WIN32
  static void set(const std::string& name, const std::string& value) {
    ::_putenv_s(name.c_str(), value.c_str());
  }
  // An empty value removes the variable on Windows.
  static void unset(const std::string& name) {
    ::_putenv_s(name.c_str(), "");
  }
#else
  static void set(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  static void unset(const std::string& name) {
    ::unsetenv(name.c_str());
  }
#endif

  std::string name_;
  std::optional<std::string> saved_;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes a file, creating its parent folders.
void write_text(const std::filesystem::path& path, std::string_view content);

// The whole file, or the empty text when it cannot be read.
std::string read_text(const std::filesystem::path& path);

// The diagnostic log's records without their timestamps ("[MAIN] message"),
// one entry per physical line.
std::vector<std::string> log_lines_without_times(std::string_view log_content);

// The doubles of the external programs (pwsh, tasklist, wevtutil), installed in a
// temporary folder that is put first on this process's PATH for the object's
// life. Each call records itself (see tests/doubles/program-double).
class ProgramDoubles {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> arguments;
    std::filesystem::path working_dir;
    std::vector<std::string> environment;  // "NAME=VALUE" or "NAME unset"
  };

  ProgramDoubles();
  ~ProgramDoubles();
  ProgramDoubles(const ProgramDoubles&) = delete;
  ProgramDoubles& operator=(const ProgramDoubles&) = delete;

  // The bash text the doubles run for every call, with the call's arguments in
  // "$@" and $DOUBLE_NAME the program's name.
  void set_behaviour(std::string_view bash);
  // Names of variables whose value every call records.
  void record_environment(std::string_view comma_separated_names);
  // Removes one double, so that program cannot be found.
  void remove(std::string_view name);
  // The recorded calls in the order they started.
  std::vector<Call> calls() const;
  const std::filesystem::path& bin() const { return bin_; }

 private:
  TempDir folder_;
  std::filesystem::path bin_;
  std::string saved_path_;
};

// The checkout this test program was built from.
std::filesystem::path source_folder();

// Puts a folder first on this process's PATH for the object's life.
class FirstOnPath {
 public:
  explicit FirstOnPath(const std::filesystem::path& folder);
  ~FirstOnPath();
  FirstOnPath(const FirstOnPath&) = delete;
  FirstOnPath& operator=(const FirstOnPath&) = delete;

 private:
  std::string saved_path_;
};

// The two programs that can run the sample installation's scripts as "pwsh":
// real PowerShell, where the machine has it, and the stand-in that plays the
// scripts' parts (tools/sample-pwsh).
enum class PowerShell { real, stand_in };
std::string name_of(PowerShell which);
inline void PrintTo(PowerShell which, std::ostream* os) {
  *os << name_of(which);
}
// The folder that holds that pwsh; nothing for real PowerShell when the machine
// has none (tools/find-pwsh.sh decides, asked once per test program).
std::optional<std::filesystem::path> powershell_folder(PowerShell which);

// Ends a process and every process below it (SIGKILL). The .NET tool's pwsh
// is a launcher that runs PowerShell as its own child.
void kill_process_tree(int pid);

// A child whose two output streams are read on threads of their own, so that
// a test can look at what arrived while it still runs. Whatever still runs at
// the end is ended, with everything it started.
class WatchedChild {
 public:
  explicit WatchedChild(platform::SpawnRequest request);
  ~WatchedChild();
  WatchedChild(const WatchedChild&) = delete;
  WatchedChild& operator=(const WatchedChild&) = delete;

  std::string out() const;
  std::string err() const;
  platform::Child& child() { return child_; }
  bool running();
  // Waits until the standard output holds `text` or the child has ended, at
  // most a generous minute; true when the text came.
  bool wait_for_output(std::string_view text);
  // Ends the child and whatever it started, unless it has ended already.
  void stop();
  // Waits for both streams to end, then for the child.
  std::optional<platform::ExitStatus> finish();

 private:
  void drain(platform::PipeReader& pipe, std::string& into);

  platform::Child child_;
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
  std::thread out_reader_;
  std::thread err_reader_;
};

// What a finished child wrote and how it ended.
struct Finished {
  std::string out;
  std::string err;
  platform::ExitStatus status;
};

// Starts the request with the output streams it leaves inherited piped instead, reads them side by
// side (so neither can fill up and block the child) and waits for the end.
Finished run_to_end(platform::SpawnRequest request);

}  // namespace velmoria::testing
