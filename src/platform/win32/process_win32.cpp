// Child processes on Windows: CreateProcessW, inherited handles, job objects, waiting.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/rules/program_search.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/rules/windows_command_line.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;
using win32::utf8_from_wide;
using win32::wide_from_utf8;

// Terminated children and job members end with this code, as a failed program would.
constexpr UINT terminated_exit_code = 1;
constexpr DWORD pipe_buffer_size = 64 * 1024;

std::unexpected<std::string> last_error() {
  return std::unexpected(last_os_error_text());
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool is_plain_file(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The extensions a bare name may take, in PATHEXT's order. Only programs that
// CreateProcessW runs itself count: a batch file would be run by cmd.exe,
// which reads the arguments by rules of its own, so quoting could not keep a
// value such as a folder name from becoming a command.
std::vector<std::wstring> program_extensions() {
  const std::wstring pathext = wide_from_utf8(get_env("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD"));
  std::vector<std::wstring> extensions;
  std::size_t start = 0;
  while (start <= pathext.size()) {
    std::size_t end = pathext.find(L';', start);
    if (end == std::wstring::npos)
      end = pathext.size();
    const std::wstring extension = pathext.substr(start, end - start);
    if (equal_ignoring_case(extension, L".exe") || equal_ignoring_case(extension, L".com"))
      extensions.push_back(extension);
    start = end + 1;
  }
  if (extensions.empty())
    extensions = {L".exe"};
  return extensions;
}

bool has_runnable_extension(const fs::path& name) {
  const std::wstring extension = name.extension().wstring();
  return equal_ignoring_case(extension, L".exe") || equal_ignoring_case(extension, L".com");
}

// The program `name` names in `folder`: the name itself when it already ends
// in a program's extension, else the name with each of PATHEXT's in turn.
std::optional<fs::path> program_in(const fs::path& folder, const fs::path& name,
                                   const std::vector<std::wstring>& extensions) {
  if (has_runnable_extension(name)) {
    const auto candidate = folder / name;
    if (is_plain_file(candidate))
      return candidate;
    return std::nullopt;
  }
  for (const auto& extension : extensions) {
    auto candidate = folder / name;
    candidate += extension;
    if (is_plain_file(candidate))
      return candidate;
  }
  return std::nullopt;
}

std::string system_folder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = query(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    return {};
  return utf8_from_wide(std::wstring_view(buffer, length));
}

UINT windows_folder(LPWSTR buffer, UINT size) {
  return GetWindowsDirectoryW(buffer, size);
}
UINT system32_folder(LPWSTR buffer, UINT size) {
  return GetSystemDirectoryW(buffer, size);
}

bool is_bare_name(const fs::path& program) {
  const std::wstring& text = program.native();
  return !text.empty() && text.find_first_of(L"\\/:") == std::wstring::npos;
}

std::optional<fs::path> program_in_folders(const fs::path& program,
                                           const std::vector<std::string>& folders) {
  const auto extensions = program_extensions();
  for (const auto& folder : folders) {
    if (auto found = program_in(path_from_utf8(folder), program, extensions))
      return found;
  }
  return std::nullopt;
}

// Where a bare name is looked for: the system's own folders, then PATH
// (platform/rules/program_search.hpp).
std::optional<fs::path> resolve_program(const fs::path& program) {
  if (!is_bare_name(program))
    return program;
  return program_in_folders(program, windows_program_folders(system_folder(system32_folder),
                                                             system_folder(windows_folder),
                                                             get_env("PATH").value_or("")));
}

// The environment block for CreateProcessW: this process's variables with the
// request's changes, names compared ignoring case as Windows does, sorted by
// name as Windows keeps them.
std::wstring environment_block(const SpawnRequest& request) {
  std::vector<std::wstring> entries;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1)
      entries.emplace_back(entry);
    FreeEnvironmentStringsW(strings);
  }
  // A leading "=" belongs to the value-less entries that keep each drive's
  // current folder ("=C:=C:\..."); the name ends at the next "=".
  const auto name_of = [](std::wstring_view entry) {
    return entry.substr(0, entry.find(L'=', entry.empty() ? 0 : 1));
  };
  for (const auto& [name, value] : request.environment) {
    const std::wstring wide_name = wide_from_utf8(name);
    std::erase_if(entries, [&](const std::wstring& entry) {
      return equal_ignoring_case(name_of(entry), wide_name);
    });
    if (value)
      entries.push_back(wide_name + L"=" + wide_from_utf8(*value));
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    const auto left = name_of(a);
    const auto right = name_of(b);
    return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  if (entries.empty())
    block += L'\0';
  block += L'\0';
  return block;
}

// A handle the child gets as one of its standard streams. Every such handle
// is made for this child alone and closed once it has started; the parent's
// other handles are never inheritable, and the child inherits only the ones
// listed for it.
std::expected<OwnedHandle, std::string> inheritable_copy(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return OwnedHandle();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  return OwnedHandle(copy);
}

SECURITY_ATTRIBUTES inheritable_attributes() {
  return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

struct ChildStream {
  OwnedHandle child_end;   // inheritable, closed after the start
  OwnedHandle parent_end;  // the reading end of an output pipe
};

std::expected<ChildStream, std::string> open_stream(const Stdio& stdio, DWORD which) {
  const bool input = which == STD_INPUT_HANDLE;
  ChildStream stream;
  switch (stdio.kind) {
    case Stdio::Kind::inherit: {
      auto copy = inheritable_copy(GetStdHandle(which));
      if (!copy)
        return std::unexpected(copy.error());
      stream.child_end = std::move(*copy);
      return stream;
    }
    case Stdio::Kind::null: {
      auto attributes = inheritable_attributes();
      stream.child_end.reset(CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!stream.child_end.valid())
        return last_error();
      return stream;
    }
    case Stdio::Kind::file: {
      // Shared with everyone, so the launcher can read a log while the child
      // still writes to it. Appending: every write lands at the end.
      auto attributes = inheritable_attributes();
      const DWORD access = input ? GENERIC_READ : stdio.append ? FILE_APPEND_DATA : GENERIC_WRITE;
      const DWORD disposition = input ? OPEN_EXISTING : stdio.append ? OPEN_ALWAYS : CREATE_ALWAYS;
      stream.child_end.reset(CreateFileW(stdio.path.c_str(), access,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!stream.child_end.valid())
        return last_error();
      return stream;
    }
    case Stdio::Kind::open_file: {
      if (!stdio.handle || !stdio.handle->valid())
        return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
      auto copy = inheritable_copy(stdio.handle->get());
      if (!copy)
        return std::unexpected(copy.error());
      stream.child_end = std::move(*copy);
      return stream;
    }
    case Stdio::Kind::pipe: {
      // Made uninheritable, then the child's end alone is copied for it: a
      // child started meanwhile by another thread can never hold our end.
      HANDLE read_end = nullptr;
      HANDLE write_end = nullptr;
      if (!CreatePipe(&read_end, &write_end, nullptr, pipe_buffer_size))
        return last_error();
      OwnedHandle reader(read_end);
      OwnedHandle writer(write_end);
      auto copy = inheritable_copy(input ? reader.get() : writer.get());
      if (!copy)
        return std::unexpected(copy.error());
      stream.child_end = std::move(*copy);
      // Standard input from a pipe nobody writes to reads its end at once.
      if (!input)
        stream.parent_end = std::move(reader);
      return stream;
    }
  }
  return stream;
}

class AttributeList {
 public:
  explicit AttributeList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (list_ != nullptr)
      DeleteProcThreadAttributeList(list_);
  }

  // The list that hands the child exactly `handles` and nothing else.
  std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, std::string> build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
      return last_error();
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return last_error();
    }
    return list_;
  }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Waits up to `timeout` milliseconds: nothing while the process still runs.
std::expected<std::optional<ExitStatus>, std::string> wait_for_exit(HANDLE process, DWORD timeout) {
  const DWORD state = WaitForSingleObject(process, timeout);
  if (state == WAIT_TIMEOUT)
    return std::optional<ExitStatus>{};
  if (state != WAIT_OBJECT_0)
    return last_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code))
    return last_error();
  return ExitStatus::exited(code);
}

}  // namespace

std::expected<std::size_t, std::string> PipeReader::read(std::span<char> buffer) {
  if (!handle_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  DWORD count = 0;
  const DWORD size = buffer.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(buffer.size());
  if (ReadFile(handle_.get(), buffer.data(), size, &count, nullptr))
    return count;
  // Every writer has let go: the end of the stream.
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
    return 0;
  return std::unexpected(os_error_text(static_cast<int>(error)));
}

std::expected<ExitStatus, std::string> Child::wait() {
  if (status_)
    return *status_;
  if (!process_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  auto ended = wait_for_exit(process_.get(), INFINITE);
  if (!ended)
    return std::unexpected(ended.error());
  status_ = ended->value();
  return *status_;
}

std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
  if (status_)
    return status_;
  if (!process_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  auto ended = wait_for_exit(process_.get(), 0);
  if (ended && *ended)
    status_ = *ended;
  return ended;
}

std::expected<std::optional<ExitStatus>, std::string> Child::wait_for(
    std::chrono::milliseconds timeout) {
  if (status_)
    return status_;
  if (!process_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  // INFINITE is MAXDWORD: a longer time is cut just short of it.
  const auto limit = std::chrono::milliseconds(INFINITE - 1);
  const auto milliseconds = std::clamp(timeout, std::chrono::milliseconds::zero(), limit);
  auto ended = wait_for_exit(process_.get(), static_cast<DWORD>(milliseconds.count()));
  if (ended && *ended)
    status_ = *ended;
  return ended;
}

std::expected<void, std::string> Child::kill() {
  if (status_)
    return {};
  if (!process_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  if (!TerminateProcess(process_.get(), terminated_exit_code)) {
    // A child that has already ended cannot be terminated; that is no failure.
    const DWORD error = GetLastError();
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
      return {};
    return std::unexpected(os_error_text(static_cast<int>(error)));
  }
  return {};
}

std::expected<void, std::string> end_process_group(const ProcessGroup& group) {
  if (group.job() == no_native_handle)
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  // Ending a job whose processes have all ended succeeds and does nothing.
  if (!TerminateJobObject(group.job(), terminated_exit_code))
    return last_error();
  return {};
}

std::optional<fs::path> find_program_on_path(const std::string& name,
                                             const std::string& path_variable) {
  const fs::path program = path_from_utf8(name);
  if (!is_bare_name(program))
    return std::nullopt;
  return program_in_folders(program, windows_path_entries(path_variable));
}

std::expected<Child, std::string> spawn(const SpawnRequest& request) {
  const auto program = resolve_program(request.program);
  if (!program)
    return std::unexpected(os_error_text(ERROR_FILE_NOT_FOUND));
  for (const auto& argument : request.arguments) {
    // A NUL would end the argument, and the command line with it.
    if (argument.find('\0') != std::string::npos)
      return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
  }
  std::wstring command_line =
      wide_from_utf8(build_windows_command_line(path_to_utf8(request.program), request.arguments));

  auto input = open_stream(request.stdin_stream, STD_INPUT_HANDLE);
  if (!input)
    return std::unexpected(input.error());
  auto output = open_stream(request.stdout_stream, STD_OUTPUT_HANDLE);
  if (!output)
    return std::unexpected(output.error());
  std::expected<ChildStream, std::string> errors = ChildStream{};
  if (request.stderr_to_stdout) {
    // A second handle to the same file or pipe: both streams interleave in it.
    auto copy = inheritable_copy(output->child_end.get());
    if (!copy)
      return std::unexpected(copy.error());
    errors->child_end = std::move(*copy);
  } else {
    errors = open_stream(request.stderr_stream, STD_ERROR_HANDLE);
    if (!errors)
      return std::unexpected(errors.error());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.hStdInput = input->child_end.get();
  startup.StartupInfo.hStdOutput = output->child_end.get();
  startup.StartupInfo.hStdError = errors->child_end.get();
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                        startup.StartupInfo.hStdError}) {
    if (handle != nullptr)
      inherited.push_back(handle);
  }
  AttributeList attributes(inherited);
  DWORD flags = request.creation_flags | EXTENDED_STARTUPINFO_PRESENT;
  if (!inherited.empty()) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    auto list = attributes.build();
    if (!list)
      return std::unexpected(list.error());
    startup.lpAttributeList = *list;
  }

  std::wstring environment;
  if (!request.environment.empty()) {
    environment = environment_block(request);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }

  // A child of its own group starts in a job object of its own, before it
  // runs a single instruction, so everything it starts is in the job too.
  OwnedHandle job;
  if (request.own_process_group) {
    job.reset(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid())
      return last_error();
    flags |= CREATE_SUSPENDED;
  }

  const std::wstring working_dir =
      request.working_dir && !request.working_dir->empty() ? request.working_dir->wstring() : L"";
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(
          program->c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
          flags, environment.empty() ? nullptr : environment.data(),
          working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &started)) {
    return last_error();
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  if (job.valid()) {
    if (!AssignProcessToJobObject(job.get(), process.get())) {
      auto error = last_error();
      TerminateProcess(process.get(), terminated_exit_code);
      return error;
    }
    ResumeThread(thread.get());
  }

  std::optional<PipeReader> out;
  std::optional<PipeReader> err;
  if (output->parent_end.valid())
    out.emplace(OwnedHandle(output->parent_end.release()));
  if (errors->parent_end.valid())
    err.emplace(OwnedHandle(errors->parent_end.release()));
  ProcessGroup group;
  if (job.valid())
    group = ProcessGroup(std::make_shared<const OwnedHandle>(job.release()));
  // The child's ends close here, in the parent, so the readers see the end of
  // the stream once the child (and its own children) let go of them.
  return Child(started.dwProcessId, OwnedHandle(process.release()), std::move(group),
               std::move(out), std::move(err));
}

}  // namespace velmoria::platform
