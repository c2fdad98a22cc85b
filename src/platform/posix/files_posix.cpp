// Files on POSIX: appends, reads, atomic replacement by rename, fresh and private files.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <system_error>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

// Repeats after a short write with what is left, and after a signal with the same bytes. On false
// errno still holds the reason, which the callers turn into text; some of the content may have
// been written by then.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The same folder keeps the later rename within one file system, where it can replace the target
// in one step. "/a/x.json" becomes "/a/.x.json.tmp-" and eight random characters. Each thread has
// its own generator, so no lock is needed.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  // sizeof counts the closing NUL, so the 1 is taken off to draw from the 36 visible characters
  // alone.
  for (int i = 0; i < 8; ++i)
    suffix += letters[generator() % (sizeof letters - 1)];
  return path.parent_path() / ("." + path.filename().native() + ".tmp-" + suffix);
}

// The mode of every file the launcher makes for itself, less the umask.
constexpr mode_t own_file_mode = 0644;

// Writes through `fill` into a fresh temporary file beside `destination` and
// renames it into place; the temporary file is removed on failure. The file has
// our own mode unless `exact_mode` gives the bits to set (umask or not).
template <typename Fill>
std::expected<void, std::string> replace_via_temporary(const std::filesystem::path& destination,
                                                       std::optional<mode_t> exact_mode,
                                                       Fill fill) {
  const auto temporary = temporary_sibling(destination);
  // O_EXCL makes a name that is already taken an error instead of overwriting the file there.
  OwnedHandle fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, own_file_mode));
  if (!fd.valid())
    return std::unexpected(last_os_error_text());
  // The rename comes last, after the content has been written, synced and closed, so the
  // destination keeps its old content until the new one is complete. Each failure's text is taken
  // at once, because the unlink below may change errno.
  std::string error;
  if (!fill(fd.get())) {
    error = last_os_error_text();
  } else if ((exact_mode && ::fchmod(fd.get(), *exact_mode) != 0) || ::fsync(fd.get()) != 0) {
    error = last_os_error_text();
  } else if (!fd.close()) {
    error = last_os_error_text();
  } else if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    error = last_os_error_text();
  }
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

// stat follows symbolic links, so a link whose target is gone counts as absent, as does a path
// that cannot be examined.
bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  // A symbolic link at the path is not followed: whoever can plant one must not
  // be able to make us append to a file of their choosing.
  OwnedHandle fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid())
    return false;
  // One write call and no loop, so the bytes are added as a single append. A short count returns
  // false although the bytes it covers stay in the file.
  const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
  return written == static_cast<ssize_t>(bytes.size());
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  OwnedHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return std::unexpected(last_os_error_text());
  return read_open_file(fd.get());
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  return replace_via_temporary(path, std::nullopt, [&](int fd) { return write_all(fd, content); });
}

// The handle stays open across the rename and goes on naming the file now at `path`. Anyone who
// still has the replaced file open keeps the old one. Read and write access lets the owner read it
// back with read_open_file.
std::expected<OwnedHandle, std::string> create_fresh_file(const std::filesystem::path& path) {
  const auto temporary = temporary_sibling(path);
  OwnedHandle file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, own_file_mode));
  if (!file.valid())
    return std::unexpected(last_os_error_text());
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto error = last_os_error_text();
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(error));
  }
  return file;
}

// pread takes its offset from the bytes gathered so far (0, then 16384 after a full buffer), so
// the whole file is read whatever the handle's position, and that position does not move. It needs
// a seekable file; a pipe gives an error.
std::expected<std::string, std::string> read_open_file(NativeHandle file) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::pread(file, buffer, sizeof buffer, static_cast<off_t>(content.size()));
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(last_os_error_text());
    }
    if (count == 0)
      return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

// Folders that exist already are no error.
std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return std::unexpected(os_error_text(error.value()));
  return {};
}

// Overwrites the destination in place, so unlike with copy_file_atomically a failure midway can
// leave it incomplete.
std::expected<void, std::string> copy_file_replacing(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination) {
  std::error_code error;
  std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error)
    return std::unexpected(os_error_text(error.value()));
  return {};
}

// Opens without O_CREAT or O_TRUNC, so the check neither makes nor changes the file. A file that
// does not exist passes.
std::expected<void, std::string> check_writable(const std::filesystem::path& path) {
  OwnedHandle fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid() && errno != ENOENT)
    return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> copy_file_atomically(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination) {
  OwnedHandle input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid())
    return std::unexpected(last_os_error_text());
  struct stat info {};
  if (::fstat(input.get(), &info) != 0)
    return std::unexpected(last_os_error_text());
  // The mask drops the file type and keeps the permission bits, set-id and sticky bits included:
  // 0100755 gives 0755. They are set with fchmod, which the umask does not reduce.
  return replace_via_temporary(destination, info.st_mode & 07777, [&](int fd) {
    for (;;) {
      // With a null offset sendfile advances the input's own position, so each round continues
      // where the last one ended, up to 1 MiB at a time; 0 means the end of the source.
      const ssize_t sent = ::sendfile(fd, input.get(), nullptr, 1 << 20);
      if (sent < 0 && errno == EINTR)
        continue;
      if (sent < 0)
        return false;
      if (sent == 0)
        return true;
    }
  });
}

}  // namespace velmoria::platform

namespace velmoria::platform {

// False means that something is already at the path, whatever its kind, owner or mode. Only the
// last folder is made; a missing parent is an error.
std::expected<bool, std::string> create_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  return std::unexpected(last_os_error_text());
}

std::expected<NewFile, std::string> NewFile::create(const std::filesystem::path& path,
                                                    bool executable) {
  // O_EXCL refuses a path that exists, a symbolic link included, so no existing file is opened or
  // cut short. The umask still reduces the mode: 0755 under 077 gives 0700.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        executable ? 0755 : 0644);
  if (fd < 0)
    return std::unexpected(last_os_error_text());
  return NewFile(OwnedHandle(fd));
}

std::expected<void, std::string> NewFile::write(std::string_view bytes) {
  // After close() the handle is empty, and a write then reports EBADF without reaching the system.
  if (!handle_.valid())
    return std::unexpected(os_error_text(EBADF));
  if (!write_all(handle_.get(), bytes))
    return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> NewFile::close() {
  // Released before closing, so the destructor cannot close the same number again after a failure,
  // when it may already belong to another file. A second close() gets -1 here and reports EBADF.
  const int fd = handle_.release();
  if (fd < 0)
    return std::unexpected(os_error_text(EBADF));
  if (::close(fd) != 0)
    return std::unexpected(last_os_error_text());
  return {};
}

}  // namespace velmoria::platform
