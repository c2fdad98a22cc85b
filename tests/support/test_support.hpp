#pragma once

#include <optional>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace velmoria::testing {

// A fresh folder under the system's temporary folder, removed with the object.
// Sets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
      saved_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (saved_)
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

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
