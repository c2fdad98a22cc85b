#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/shell_open.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {

std::expected<void, std::string> shell_open_program(const std::filesystem::path& program,
                                                    std::string_view parameters) {
  const std::wstring wide_parameters = win32::wide_from_utf8(parameters);
  // The shell may load extensions that need COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", program.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW));
  if (SUCCEEDED(com))
    CoUninitialize();
  if (result <= 32)
    return std::unexpected(shell_open_failure_text(result));
  return {};
}

std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com))
    CoUninitialize();
  if (result <= 32)
    return std::unexpected(shell_open_failure_text(result));
  return {};
}

}  // namespace velmoria::platform
