#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace velmoria::testing
