// Starting a program through the Windows shell (ShellExecuteW) and not waiting for it.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/shell_open.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {

namespace {

// ShellExecuteW "open" without an owner window or a working folder of its own.
std::expected<void, std::string> shell_execute_open(const std::filesystem::path& file,
                                                    const wchar_t* parameters, int show) {
  // The shell may load extensions that need COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, show));
  if (SUCCEEDED(com))
    CoUninitialize();
  if (result <= 32)
    return std::unexpected(shell_open_failure_text(result));
  return {};
}

}  // namespace

std::expected<void, std::string> shell_open_program(const std::filesystem::path& program,
                                                    std::string_view parameters) {
  return shell_execute_open(program, win32::wide_from_utf8(parameters).c_str(), SW_SHOW);
}

std::expected<void, std::string> start_handed_over_program(const std::filesystem::path& program,
                                                           const std::vector<std::string>&,
                                                           std::string_view parameter_text) {
  return shell_open_program(program, parameter_text);
}

std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path) {
  return shell_execute_open(path, nullptr, SW_SHOWNORMAL);
}

}  // namespace velmoria::platform
