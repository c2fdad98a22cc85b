// The process's facts on Windows: executable, folders, arguments, environment, clock.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os_error.hpp"
#include "platform/system.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {

std::expected<std::filesystem::path, std::string> current_exe() {
  // The path may be longer than MAX_PATH; a full buffer means "try a larger one".
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return std::unexpected(last_os_error_text());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    // The size doubles from 260 through 16640 to 33280; a path that fills even that is reported as
    // an error.
    if (buffer.size() >= 32768)
      return std::unexpected(os_error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

std::expected<std::filesystem::path, std::string> current_dir() {
  for (;;) {
    // This size counts the terminator, while the successful second call's length does not, so a
    // result that fits is always smaller than needed.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
      return std::unexpected(last_os_error_text());
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0)
      return std::unexpected(last_os_error_text());
    // Another thread may have changed the folder in between; ask again then.
    if (length < needed) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
  }
}

std::vector<std::string> command_line_arguments() {
  int count = 0;
  // The array and its strings are one allocation, so a single LocalFree releases them after the
  // copies are made. The first element is normally the program's name.
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr)
    return result;
  for (int i = 0; i < count; ++i)
    result.push_back(win32::utf8_from_wide(arguments[i]));
  LocalFree(arguments);
  return result;
}

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = win32::wide_from_utf8(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // A successful call need not reset the last error, so a stale ERROR_ENVVAR_NOT_FOUND could
    // make an empty variable look absent.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value also reads as 0; only the error tells it from absence.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return win32::exact_utf8_from_wide(value);
    }
    // The loop asks again rather than assuming a fit, since the variable may have grown in the
    // meantime.
    value.resize(length);  // the size needed, terminator included
  }
}

std::optional<std::string> home_folder_for_tilde() {
  return std::nullopt;
}

void set_env(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(win32::wide_from_utf8(name).c_str(),
                          win32::wide_from_utf8(value).c_str());
}

LocalTime local_time(long long seconds_since_epoch) {
  // 100-ns intervals since 1601.
  constexpr long long epoch_offset = 11644473600LL;
  // Second 0 (1970-01-01) becomes 116444736000000000 ticks, which FILETIME takes as two 32-bit
  // halves.
  const ULONGLONG ticks = static_cast<ULONGLONG>(seconds_since_epoch + epoch_offset) * 10000000ULL;
  FILETIME utc_file_time{static_cast<DWORD>(ticks & 0xffffffffULL),
                         static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  // The zone in force now, with its daylight-saving rule for that date.
  if (!FileTimeToSystemTime(&utc_file_time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = utc;
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

void sleep_for(std::chrono::milliseconds duration) {
  auto left = duration.count();
  while (left > 0) {
    // Sleep takes a 32-bit count whose largest value means forever, so long waits go in steps of
    // at most about 24.8 days. Zero or negative durations return at once.
    const auto step = left > 0x7fffffff ? 0x7fffffff : left;
    Sleep(static_cast<DWORD>(step));
    left -= step;
  }
}

void exit_now(int code) {
  // _Exit runs no atexit handlers or static destructors and may leave stdio buffers unwritten, so
  // output is flushed first.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace velmoria::platform
