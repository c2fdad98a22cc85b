// Files on Windows: shared opens, atomic replacement, fresh files, private folders.
#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

// Nobody is locked out of the files the launcher opens: a reader, another
// writer or a deleter never waits for us.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::unexpected<std::string> last_error() {
  return std::unexpected(last_os_error_text());
}

// WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 GiB: 2.5 GiB
// takes writes of 1, 1 and 0.5 GiB. The view advances by what was really written, so a short write
// is continued. Empty content succeeds without a call.
bool write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk =
        content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!WriteFile(file, content.data(), chunk, &written, nullptr))
      return false;
    content.remove_prefix(written);
  }
  return true;
}

bool is_reparse_point(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Builds a hidden-style name in the destination's own folder, so the later rename stays on one
// volume: "a.json" becomes something like ".a.json.tmp-k3x90qzb". The random suffix makes a clash
// unlikely but does not rule it out; callers create the file in a mode that fails if the name is
// taken.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring suffix;
  // std::size counts the literal's terminating null, so one is subtracted: the index runs from 0
  // to 35 and the null is not picked.
  for (int i = 0; i < 8; ++i)
    suffix += letters[generator() % (std::size(letters) - 1)];
  return path.parent_path() / (L"." + path.filename().wstring() + L".tmp-" + suffix);
}

// Moves the finished temporary file over `destination` and makes the rename
// durable before answering; the temporary file is removed when that fails.
std::expected<void, std::string> move_into_place(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& destination) {
  if (!MoveFileExW(temporary.c_str(), destination.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read before DeleteFileW, which may set a last error of its own.
    auto error = last_error();
    DeleteFileW(temporary.c_str());
    return error;
  }
  return {};
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return true;
  // A link counts only when what it points to is there.
  OwnedHandle target(CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return target.valid();
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write lands at the end, whoever else writes.
  // A reparse point (link or junction) at the path is opened itself, never
  // followed, and refused: whoever can plant one must not choose our target.
  OwnedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, share_all, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid() || is_reparse_point(file.get()))
    return false;
  DWORD written = 0;
  return bytes.size() <= MAXDWORD &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid())
    return last_error();
  std::string content;
  char buffer[16384];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr))
      return last_error();
    if (count == 0)
      return content;
    content.append(buffer, count);
  }
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  const auto temporary = temporary_sibling(path);
  OwnedHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid())
    return last_error();
  if (!write_all(file.get(), content) || !FlushFileBuffers(file.get()) || !file.close()) {
    auto error = last_error();
    file.reset();
    DeleteFileW(temporary.c_str());
    return error;
  }
  return move_into_place(temporary, path);
}

std::expected<OwnedHandle, std::string> create_fresh_file(const std::filesystem::path& path) {
  // Shared for deleting too, so the file can be renamed into place while open.
  const auto temporary = temporary_sibling(path);
  OwnedHandle file(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid())
    return last_error();
  if (auto moved = move_into_place(temporary, path); !moved)
    return std::unexpected(moved.error());
  return OwnedHandle(file.release());
}

std::expected<std::string, std::string> read_open_file(NativeHandle file) {
  std::string content;
  char buffer[16384];
  for (;;) {
    // An explicit offset on a synchronous handle: the read starts there.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(content.size() & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(content.size()) >> 32);
    DWORD count = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &count, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF)
        return content;
      return last_error();
    }
    if (count == 0)
      return content;
    content.append(buffer, count);
  }
}

// Creates missing parents first, by recursion. With only C:\a present, C:\a\b\c calls itself for
// C:\a\b, which calls itself for C:\a and returns at once; then b and c are made in turn. An empty
// path or an existing folder is success.
std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  if (path.empty())
    return {};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      return {};
    // Something that is not a folder already has this name, so no folder can be made here.
    return std::unexpected(os_error_text(ERROR_ALREADY_EXISTS));
  }
  const auto parent = path.parent_path();
  // Recursion stops at the root, which cannot be created, and at a path that is its own parent,
  // which would otherwise recurse without end.
  if (!parent.empty() && parent != path && parent != path.root_path()) {
    if (auto created = create_folders(parent); !created)
      return created;
  }
  // Another process may create the folder between the attribute check and this call; that counts
  // as success.
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return last_error();
  return {};
}

std::expected<void, std::string> copy_file_replacing(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination) {
  // FALSE allows an existing destination to be overwritten. The copy goes straight to the
  // destination, without the temporary file that copy_file_atomically uses.
  if (!CopyFileW(source.c_str(), destination.c_str(), FALSE))
    return last_error();
  return {};
}

std::expected<void, std::string> check_writable(const std::filesystem::path& path) {
  // A running program's executable refuses write access to everyone else: the
  // open fails with a sharing violation (os error 32).
  OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return std::unexpected(os_error_text(static_cast<int>(error)));
  }
  return {};
}

std::expected<void, std::string> copy_file_atomically(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination) {
  const auto temporary = temporary_sibling(destination);
  if (!CopyFileW(source.c_str(), temporary.c_str(), TRUE))
    return last_error();
  // CopyFileW leaves the data in the cache; write it out before the rename.
  {
    OwnedHandle copy(CreateFileW(temporary.c_str(), GENERIC_WRITE, share_all, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.valid() || !FlushFileBuffers(copy.get())) {
      auto error = last_error();
      copy.reset();
      DeleteFileW(temporary.c_str());
      return error;
    }
  }
  return move_into_place(temporary, destination);
}

}  // namespace velmoria::platform

namespace velmoria::platform {
namespace {

// SetEntriesInAclW allocates its list with LocalAlloc, so LocalFree has to release it.
struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The calling process's user, as a SID in a buffer of its own.
std::expected<std::vector<unsigned char>, std::string> current_user_sid() {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token))
    return last_error();
  OwnedHandle token(raw_token);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return last_error();
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  const DWORD sid_size = GetLengthSid(user->User.Sid);
  std::vector<unsigned char> sid(sid_size);
  if (!CopySid(sid_size, sid.data(), user->User.Sid))
    return last_error();
  return sid;
}

}  // namespace

// Answers true when this call created the folder and false when the name was already taken; in
// that case the existing entry and its access list are left as they are. A caller that needs the
// privacy must tell the two apart.
std::expected<bool, std::string> create_private_folder(const std::filesystem::path& path) {
  // A protected access list with one entry, the user's full control, inherited
  // by everything created inside: nobody else may enter or read it.
  auto sid = current_user_sid();
  if (!sid)
    return std::unexpected(sid.error());
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // The trustee holds a pointer, not a copy, so sid has to stay alive until SetEntriesInAclW has
  // built the list.
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid->data());
  PACL raw_acl = nullptr;
  if (const DWORD error = SetEntriesInAclW(1, &access, nullptr, &raw_acl); error != ERROR_SUCCESS)
    return std::unexpected(os_error_text(static_cast<int>(error)));
  // The descriptor refers to this list without copying it, so the owner must outlive the
  // CreateDirectoryW call.
  std::unique_ptr<void, LocalDeleter> acl(raw_acl);
  SECURITY_DESCRIPTOR descriptor{};
  // TRUE says that a list is present and FALSE that it was set explicitly. SE_DACL_PROTECTED keeps
  // the parent folder's inheritable entries from being added to it.
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, raw_acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return last_error();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  if (CreateDirectoryW(path.c_str(), &attributes))
    return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS)
    return false;
  return last_error();
}

// Other processes may read the file while it is being written, but may not write or delete it. The
// returned object owns the handle.
std::expected<NewFile, std::string> NewFile::create(const std::filesystem::path& path,
                                                    bool /*executable*/) {
  // CREATE_NEW fails on any existing entry, a link included, so nothing is
  // ever written through one. Windows has no executable bit.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return last_error();
  return NewFile(OwnedHandle(file));
}

std::expected<void, std::string> NewFile::write(std::string_view bytes) {
  if (!handle_.valid())
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  if (!write_all(handle_.get(), bytes))
    return last_error();
  return {};
}

// Ownership is given up before CloseHandle, so the handle is closed once whatever the result, and
// a failure to close reaches the caller instead of being lost in a destructor. With no handle
// left, the answer is ERROR_INVALID_HANDLE.
std::expected<void, std::string> NewFile::close() {
  const HANDLE handle = handle_.release();
  if (handle == nullptr)
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  if (!CloseHandle(handle))
    return last_error();
  return {};
}

}  // namespace velmoria::platform
