// Where the WebView2 shell gets its web view from: the real loader or a test double.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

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

// The box's caption, and its texts for a missing loader and for a web view
// that could not be created (the runtime missing above all).
inline constexpr char missing_webview_caption[] = "Velmoria Launcher";
std::string missing_loader_text(const std::filesystem::path& loader, const std::string& reason);
std::string unavailable_runtime_text(HRESULT result, const std::string& reason);

// The system's message for an HRESULT: "<message> (HRESULT 0x8007000D)".
std::string hresult_text(HRESULT result);

}  // namespace velmoria::platform::win32::webview2
