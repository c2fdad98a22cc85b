// Files and folders the launcher reads and writes (posix/files_posix.cpp, win32/files_win32.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/native_handle.hpp"

namespace velmoria::platform {

// Something is at the path (file, folder, anything), links followed. Any failure
// of the query counts as absence.
bool path_exists(const std::filesystem::path& path);

// Opens the file for appending (creating it), writes the bytes in one write at
// the current end of the file, whoever else has it open, and closes it again.
// Other openers are never locked out. A symbolic link at the path is not
// followed (the append fails). False when opening or writing failed.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file as bytes; the error text is the system's.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes the bytes to a new file beside `path` and renames it over `path`, so a
// reader sees either the old content or the new, never a part. Whatever was at
// the path is replaced, never written through: a symbolic link there gives way
// to the file and its target is left alone. The file always has our own mode,
// 0644 less the umask; nothing of what it replaces is copied (a setuid target
// of a planted link must not lend it its bits).
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

// An empty file put at the path in place of whatever was there, and open for
// reading and writing: made under a fresh name beside it and renamed over the
// path, so a link there is replaced, never followed, and no other file (one
// linked, hard or soft, to that name) is truncated. Mode 0644 less the umask.
// Whoever holds the handle keeps the file even when the name is taken away.
std::expected<OwnedHandle, std::string> create_fresh_file(const std::filesystem::path& path);

// The whole content of an open file from its start, whatever the handle's
// position; the error text is the system's.
std::expected<std::string, std::string> read_open_file(NativeHandle file);

// Creates the folder and its missing ancestors (an existing folder is fine).
std::expected<void, std::string> create_folders(const std::filesystem::path& path);

// Removes what is at the path: a file, a link (never followed) or a folder with
// everything in it. Nothing there is no failure, and neither is an entry that
// goes while the walk runs (another program deleting it, a delete that becomes
// final when its last handle closes). A folder whose content keeps coming back
// is given up on after a few listings; the error text is the system's.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

// The operating system's file copy: replaces an existing destination in place
// and keeps the source's permission bits.
std::expected<void, std::string> copy_file_replacing(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination);

// Fails while the file is held by a running program that forbids writing to it
// (a running executable on Linux, "Text file busy"; a sharing violation on
// Windows). A missing file is fine. Nothing is written.
std::expected<void, std::string> check_writable(const std::filesystem::path& path);

// Copies `source` to a temporary name beside `destination`, then renames it
// over `destination`: an interrupted copy never leaves a partial destination.
std::expected<void, std::string> copy_file_atomically(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);

}  // namespace velmoria::platform

namespace velmoria::platform {

// Creates one folder that only its owner may enter. True when it was created,
// false when something already has that name; the error text is the system's.
std::expected<bool, std::string> create_private_folder(const std::filesystem::path& path);

// A file that did not exist before, opened for writing. Links are never
// followed, so an existing entry of that name (file, folder or link) makes
// `create` fail instead of being written through. Move-only; closes itself.
class NewFile {
 public:
  // Mode 0755 when `executable`, else 0644 (both less the process's umask).
  static std::expected<NewFile, std::string> create(const std::filesystem::path& path,
                                                    bool executable);
  NewFile(NewFile&& other) noexcept = default;
  NewFile& operator=(NewFile&& other) noexcept = default;

  std::expected<void, std::string> write(std::string_view bytes);
  // Closes now and reports a failed close, where a delayed write error shows.
  std::expected<void, std::string> close();

 private:
  explicit NewFile(OwnedHandle handle) : handle_(std::move(handle)) {}
  OwnedHandle handle_;
};

// NewFile::create, write and close in one.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view content, bool executable);

}  // namespace velmoria::platform
