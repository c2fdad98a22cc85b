// Test double for the external programs the launcher starts on Windows
// (powershell.exe, tasklist.exe, wevtutil.exe): copies of this program under
// those names in a folder put first on PATH (Wine cannot make links).
//
// Every call is recorded in its own folder %VELMORIA_DOUBLE_RECORD%\call-N
// (N counts from 1 in the order the calls started):
//   name   the name it was called by (its file name without ".exe")
//   args   the arguments as UTF-8, each followed by a NUL byte
//   cwd    the working folder
//   env    NAME=VALUE (or NAME unset) for each name in %VELMORIA_DOUBLE_ENV%
//          (a comma-separated list)
// Then it plays its scripted part:
//   VELMORIA_DOUBLE_STDOUT / VELMORIA_DOUBLE_STDERR  files whose bytes it writes
//                                                    to standard output / error
//   VELMORIA_DOUBLE_SLEEP_MS                         how long it then runs
//   VELMORIA_DOUBLE_EXIT                             its exit code (default 0)
// A variable with the double's name in upper case appended ("..._STDOUT_TASKLIST")
// applies to that double alone and wins over the shared one.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty())
    return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                      nullptr, nullptr);
  return result;
}

std::optional<std::wstring> variable(const std::wstring& name) {
  wchar_t value[32768];
  SetLastError(0);
  const DWORD length = GetEnvironmentVariableW(name.c_str(), value, 32768);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
    return std::nullopt;
  return std::wstring(value, length);
}

std::optional<std::wstring> setting(const std::wstring& name, const std::wstring& double_name) {
  std::wstring upper = double_name;
  for (auto& c : upper)
    c = static_cast<wchar_t>(std::towupper(c));
  if (auto own = variable(name + L"_" + upper))
    return own;
  return variable(name);
}

bool write_file(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                             &written, nullptr);
  CloseHandle(file);
  return ok;
}

std::string read_file(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string content;
  if (file == INVALID_HANDLE_VALUE)
    return content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    content.append(buffer, read);
  CloseHandle(file);
  return content;
}

void write_stream(DWORD which, std::string_view bytes) {
  DWORD written = 0;
  while (!bytes.empty() && WriteFile(GetStdHandle(which), bytes.data(),
                                     static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    bytes.remove_prefix(written);
  }
}

void record(const std::wstring& root, const std::wstring& name,
            const std::vector<std::wstring>& arguments) {
  CreateDirectoryW(root.c_str(), nullptr);
  std::wstring call;
  for (int n = 1;; ++n) {
    call = root + L"\\call-" + std::to_wstring(n);
    if (CreateDirectoryW(call.c_str(), nullptr))
      break;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return;
  }
  std::string args;
  for (const auto& argument : arguments) {
    args += utf8(argument);
    args += '\0';
  }
  wchar_t folder[32768];
  const DWORD folder_length = GetCurrentDirectoryW(32768, folder);
  std::string env;
  if (auto names = variable(L"VELMORIA_DOUBLE_ENV")) {
    std::size_t start = 0;
    while (start <= names->size()) {
      auto end = names->find(L',', start);
      if (end == std::wstring::npos)
        end = names->size();
      const std::wstring one = names->substr(start, end - start);
      if (!one.empty()) {
        const auto value = variable(one);
        env += utf8(one) + (value ? "=" + utf8(*value) : std::string(" unset")) + "\n";
      }
      start = end + 1;
    }
  }
  // Written under temporary names and renamed last, so a reader that sees
  // "args" sees a complete record.
  const std::pair<const wchar_t*, std::string> parts[] = {
      {L"name", utf8(name)},
      {L"cwd", utf8(std::wstring_view(folder, folder_length))},
      {L"env", env},
      {L"args", args}};
  for (const auto& [part, content] : parts) {
    const std::wstring temporary = call + L"\\" + part + L".tmp";
    if (write_file(temporary, content))
      MoveFileExW(temporary.c_str(), (call + L"\\" + part).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
}

}  // namespace

int wmain() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(argv + 1, argv + count);
  LocalFree(argv);

  wchar_t self[32768];
  const DWORD self_length = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring name(self, self_length);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
    name.resize(name.size() - 4);

  if (auto root = variable(L"VELMORIA_DOUBLE_RECORD"))
    record(*root, name, arguments);
  if (auto out = setting(L"VELMORIA_DOUBLE_STDOUT", name))
    write_stream(STD_OUTPUT_HANDLE, read_file(*out));
  if (auto err = setting(L"VELMORIA_DOUBLE_STDERR", name))
    write_stream(STD_ERROR_HANDLE, read_file(*err));
  if (auto pause = setting(L"VELMORIA_DOUBLE_SLEEP_MS", name))
    Sleep(static_cast<DWORD>(std::wcstoul(pause->c_str(), nullptr, 10)));
  if (auto code = setting(L"VELMORIA_DOUBLE_EXIT", name))
    return static_cast<int>(std::wcstoul(code->c_str(), nullptr, 0));
  return 0;
}
