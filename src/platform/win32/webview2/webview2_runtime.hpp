// Where the WebView2 shell gets its web view from: the real loader or a test double.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/webview2/webview2_sdk.hpp"

namespace velmoria::platform::win32::webview2 {

// CreateCoreWebView2EnvironmentWithOptions, the loader's documented export.
using CreateEnvironmentFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder, PCWSTR user_data_folder,
                             ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

inline constexpr wchar_t loader_file_name[] = L"WebView2Loader.dll";
inline constexpr char create_environment_export[] = "CreateCoreWebView2EnvironmentWithOptions";

// Where the shell gets its web view from: the real loader, or a test double.
// Every member is called on the main thread.
struct WebView2Runtime {
  // The environment factory, or the text of the error box that says what is
  // missing and where to get it.
  std::function<std::expected<CreateEnvironmentFunction, std::string>()> load;
  // A modal error box; returns when the user has closed it.
  std::function<void(const std::string& caption, const std::string& text)> show_error_box;
  // Ends the process. The real one never returns; a test double may.
  std::function<void(int code)> exit_process;
  // The version of the runtime installed on this machine, whether or not it
  // is recent enough for the launcher (GetAvailableCoreWebView2BrowserVersionString);
  // std::nullopt when none is, or the loader cannot say. Called after `load`.
  std::function<std::optional<std::string>()> installed_version;
  // The page's alert (`confirm` false) or confirm as the launcher's own box,
  // modal to `owner`; true when the user chose OK.
  std::function<bool(HWND owner, const std::string& caption, const std::string& text, bool confirm)>
      page_dialog;
};

// The loader beside the executable (never one found elsewhere on the search
// path), the system's message box and the process exit.
WebView2Runtime system_webview2_runtime();

// Loads `loader` and looks up its export; the error is the box's text.
std::expected<CreateEnvironmentFunction, std::string> load_loader(
    const std::filesystem::path& loader);

// The box's texts for a missing loader and for a web view that could not be
// created (the runtime missing above all), in the UI language ("runtime.*"
// native texts; the system's messages in `reason` as the system gave them).
std::string missing_loader_text(const std::filesystem::path& loader, const std::string& reason);
std::string unavailable_runtime_text(HRESULT result, const std::string& reason);
// The loader finds no runtime it may use (ERROR_FILE_NOT_FOUND) both when none
// is installed and when the installed one is older than `minimum`, the
// version the SDK asks for: then the box names both versions.
std::string too_old_runtime_text(const std::string& installed, const std::string& minimum,
                                 const std::string& reason);

// True when dotted version `a` ("131.0.2903.40") is older than `b`; parts
// compared as numbers, a missing part counting as 0. Text that is not such
// a version is never older.
bool is_older_version(std::string_view a, std::string_view b);

// The system's message for an HRESULT: "<message> (HRESULT 0x8007000D)".
std::string hresult_text(HRESULT result);

}  // namespace velmoria::platform::win32::webview2
