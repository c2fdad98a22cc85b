#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace velmoria::testing {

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
