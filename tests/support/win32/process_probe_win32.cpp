// A child process for the Windows spawning tests. Each argument is an instruction:
//   out:TEXT / err:TEXT   write TEXT and a line feed to stdout / stderr
//   args                  write every argument (the program first), each followed
//                         by a NUL, to stdout, as UTF-8
//   cwd                   write the working folder and a line feed to stdout
//   env:NAME              write NAME's value (or "<unset>") and a line feed
//   stdin                 copy standard input to stdout
//   handle-count          write how many of the numbers 4..4096 are open
//                         handles of this process, and a line feed
//   grandchild:MS         start this program again with "sleep:MS" (inheriting
//                         nothing) and write its process id and a line feed
//   write-to:PATH         write every argument after the program, each followed
//                         by a NUL, to the file PATH, then create PATH.done
//   sleep:MS              sleep
//   exit:N                exit with N (decimal, or 0x... hexadecimal)
// Output is written in binary form: a line feed stays a line feed.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.pop_back();
  return result;
}

void write(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  DWORD written = 0;
  while (!bytes.empty() &&
         WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    bytes.remove_prefix(written);
  }
}

}  // namespace

int wmain() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(argv, argv + count);
  for (int i = 1; i < count; ++i) {
    const std::wstring& instruction = arguments[i];
    const auto colon = instruction.find(L':');
    const std::wstring value = colon == std::wstring::npos ? L"" : instruction.substr(colon + 1);
    const std::string text = utf8(value.c_str());
    if (instruction.starts_with(L"out:")) {
      write(STD_OUTPUT_HANDLE, text + "\n");
    } else if (instruction.starts_with(L"err:")) {
      write(STD_ERROR_HANDLE, text + "\n");
    } else if (instruction == L"args") {
      std::string all;
      for (const auto& argument : arguments) {
        all += utf8(argument.c_str());
        all += '\0';
      }
      write(STD_OUTPUT_HANDLE, all);
    } else if (instruction == L"cwd") {
      wchar_t folder[32768];
      GetCurrentDirectoryW(32768, folder);
      write(STD_OUTPUT_HANDLE, utf8(folder) + "\n");
    } else if (instruction.starts_with(L"env:")) {
      wchar_t found[32768];
      SetLastError(0);
      const DWORD length = GetEnvironmentVariableW(value.c_str(), found, 32768);
      const bool unset = length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
      write(STD_OUTPUT_HANDLE, (unset ? std::string("<unset>") : utf8(found)) + "\n");
    } else if (instruction == L"stdin") {
      char buffer[4096];
      DWORD read = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) &&
             read > 0) {
        write(STD_OUTPUT_HANDLE, std::string_view(buffer, read));
      }
    } else if (instruction == L"handle-count") {
      int open = 0;
      for (std::uintptr_t value_of = 4; value_of <= 4096; value_of += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value_of), &flags))
          ++open;
      }
      write(STD_OUTPUT_HANDLE, std::to_string(open) + "\n");
    } else if (instruction.starts_with(L"grandchild:")) {
      wchar_t self[32768];
      GetModuleFileNameW(nullptr, self, 32768);
      std::wstring line = L"\"" + std::wstring(self) + L"\" sleep:" + value;
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        return 90;
      }
      write(STD_OUTPUT_HANDLE, std::to_string(process.dwProcessId) + "\n");
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else if (instruction.starts_with(L"write-to:")) {
      std::string all;
      for (std::size_t k = 1; k < arguments.size(); ++k) {
        all += utf8(arguments[k].c_str());
        all += '\0';
      }
      const HANDLE file = CreateFileW(value.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      WriteFile(file, all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
      CloseHandle(file);
      CloseHandle(CreateFileW((value + L".done").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    } else if (instruction.starts_with(L"sleep:")) {
      Sleep(static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10)));
    } else if (instruction.starts_with(L"exit:")) {
      ExitProcess(static_cast<UINT>(std::wcstoul(value.c_str(), nullptr, 0)));
    }
  }
  LocalFree(argv);
  return 0;
}
