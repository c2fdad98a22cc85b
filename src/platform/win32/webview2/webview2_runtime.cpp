// Loading WebView2Loader.dll and the texts of a missing loader or runtime.
#include "platform/win32/webview2/webview2_runtime.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/message_box.hpp"
#include "platform/native_texts.hpp"
#include "platform/system.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform::win32::webview2 {
namespace {

constexpr char runtime_download_page[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

// The native path is UTF-16 on Windows and goes straight to UTF-8; path.string() would pass
// through the ANSI code page and could lose characters.
std::string path_for_people(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

}  // namespace

std::string hresult_text(HRESULT result) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in message, hence
  // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed for them. A length of 0 means no text was found.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  std::string text = length ? utf8_from_wide(std::wstring_view(message, length)) : std::string();
  if (message)
    LocalFree(message);
  // System messages usually end in a line break, which would push the code in parentheses onto a
  // line of its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // "HRESULT 0x" takes 10 characters, the digits 8 and the terminator 1, so 19 of the 32 are used.
  char code[32];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
  return text.empty() ? code : text + " (" + code + ")";
}

std::string missing_loader_text(const std::filesystem::path& loader, const std::string& reason) {
  return native_text("runtime.loaderMissing",
                     {{"file", path_for_people(loader)}, {"reason", reason}});
}

std::string unavailable_runtime_text(HRESULT result, const std::string& reason) {
  const std::string page(runtime_download_page);
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return native_text("runtime.notInstalled", {{"downloadPage", page}, {"reason", reason}});
  return native_text("runtime.notStarted", {{"downloadPage", page}, {"reason", reason}});
}

std::string too_old_runtime_text(const std::string& installed, const std::string& minimum,
                                 const std::string& reason) {
  return native_text("runtime.tooOld", {{"installed", installed},
                                        {"minimum", minimum},
                                        {"downloadPage", std::string(runtime_download_page)},
                                        {"reason", reason}});
}

bool is_older_version(std::string_view a, std::string_view b) {
  // A channel's name may follow the version ("132.0.2957.11 beta").
  const auto parts = [](std::string_view text) -> std::optional<std::vector<unsigned long long>> {
    text = text.substr(0, text.find(' '));
    std::vector<unsigned long long> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('.', start), text.size());
      const std::string_view part = text.substr(start, end - start);
      unsigned long long number = 0;
      const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), number);
      if (part.empty() || error != std::errc() || rest != part.data() + part.size())
        return std::nullopt;
      numbers.push_back(number);
      start = end + 1;
    }
    return numbers;
  };
  auto left = parts(a);
  auto right = parts(b);
  if (!left || !right)
    return false;
  const std::size_t size = std::max(left->size(), right->size());
  left->resize(size, 0);
  right->resize(size, 0);
  return *left < *right;
}

std::expected<CreateEnvironmentFunction, std::string> load_loader(
    const std::filesystem::path& loader) {
  // Only the file at this full path: a loader planted elsewhere on the search
  // path is never taken instead.
  HMODULE module = LoadLibraryExW(
      loader.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module)
    return std::unexpected(
        missing_loader_text(loader, hresult_text(HRESULT_FROM_WIN32(GetLastError()))));
  auto* function = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, create_environment_export)));
  if (!function) {
    const DWORD error = GetLastError();
    FreeLibrary(module);
    return std::unexpected(missing_loader_text(
        loader, native_text("runtime.loaderLacksFunction",
                            {{"function", create_environment_export},
                             {"reason", hresult_text(HRESULT_FROM_WIN32(error))}})));
  }
  // Kept loaded for the life of the process, as the web view needs it.
  return function;
}

WebView2Runtime system_webview2_runtime() {
  WebView2Runtime runtime;
  runtime.load = []() -> std::expected<CreateEnvironmentFunction, std::string> {
    const auto executable = current_exe();
    if (!executable)
      return std::unexpected(missing_loader_text(loader_file_name, executable.error()));
    return load_loader(executable->parent_path() / loader_file_name);
  };
  runtime.show_error_box = [](const std::string& caption, const std::string& text) {
    platform::show_error_box(caption, text);
  };
  runtime.exit_process = [](int code) { exit_now(code); };
  runtime.installed_version = []() -> std::optional<std::string> {
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    const HMODULE loader = GetModuleHandleW(loader_file_name);
    const auto function =
        loader ? reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(
                     GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")))
               : nullptr;
    LPWSTR version = nullptr;
    if (!function || FAILED(function(nullptr, &version)) || !version)
      return std::nullopt;
    std::string text = utf8_from_wide(version);
    CoTaskMemFree(version);
    return text;
  };
  runtime.page_dialog = [](HWND owner, const std::string& caption, const std::string& text,
                           bool confirm) {
    const UINT style = confirm ? MB_OKCANCEL | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION;
    return MessageBoxW(owner, wide_from_utf8(text).c_str(), wide_from_utf8(caption).c_str(),
                       style) == IDOK;
  };
  return runtime;
}

}  // namespace velmoria::platform::win32::webview2
