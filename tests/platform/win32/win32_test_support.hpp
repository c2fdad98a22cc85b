// What the Windows tests share: temporary folders, variables, the system's error form.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace velmoria::testing::win32 {

// A fresh folder under the user's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("velmoria-win32-test-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { (void)platform::remove_tree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, with std::nullopt, removes) a variable of this process for one test.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value)
      : name_(std::move(name)) {
    wchar_t old[32768];
    SetLastError(0);
    const DWORD length = GetEnvironmentVariableW(name_.c_str(), old, 32768);
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
      saved_ = std::wstring(old, length);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// A program built beside the test program (the probe, the program double).
inline std::filesystem::path beside_tests(std::wstring_view name) {
  return platform::current_exe().value().parent_path() / name;
}

inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The text ends in " (os error <code>)" after a message of its own.
inline bool has_os_error_form(const std::string& text, int code) {
  const std::string tail = " (os error " + std::to_string(code) + ")";
  return text.size() > tail.size() && text.ends_with(tail) &&
         text.find_first_not_of(' ') < text.size() - tail.size();
}

// Wine runs these tests too; a few of Windows' behaviours it lacks.
inline bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Windows PowerShell's own place, System32\WindowsPowerShell\v1.0, where the
// launcher looks for powershell.exe before PATH. Wine's powershell.exe there is
// a stub that runs nothing; under Wine, for this object's life, `stand_in`
// takes its place in the test prefix. On Windows nothing is planted.
class PlantedWindowsPowerShell {
 public:
  explicit PlantedWindowsPowerShell(const std::filesystem::path& stand_in) {
    wchar_t system[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
    folder_ = std::filesystem::path(std::wstring(system, length)) / L"WindowsPowerShell" / L"v1.0";
    if (!running_under_wine() || length == 0)
      return;
    std::filesystem::create_directories(folder_);
    if (std::filesystem::exists(program()))
      std::filesystem::rename(program(), aside());
    std::filesystem::copy_file(stand_in, program());
    planted_ = true;
  }
  ~PlantedWindowsPowerShell() {
    if (!planted_)
      return;
    std::error_code ignored;
    std::filesystem::remove(program(), ignored);
    if (std::filesystem::exists(aside(), ignored))
      std::filesystem::rename(aside(), program(), ignored);
  }
  PlantedWindowsPowerShell(const PlantedWindowsPowerShell&) = delete;
  PlantedWindowsPowerShell& operator=(const PlantedWindowsPowerShell&) = delete;

  bool planted() const { return planted_; }
  std::filesystem::path program() const { return folder_ / L"powershell.exe"; }

 private:
  std::filesystem::path aside() const { return folder_ / L"powershell.exe.velmoria-aside"; }

  std::filesystem::path folder_;
  bool planted_ = false;
};

// The whole file's bytes; empty when it cannot be read.
inline std::string content_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The NUL-ended parts of a text (how the program double records its arguments).
inline std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

}  // namespace velmoria::testing::win32
