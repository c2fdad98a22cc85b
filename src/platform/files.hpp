#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::platform {

// Something is at the path (file, folder, anything), links followed. Any failure
// of the query counts as absence.
bool path_exists(const std::filesystem::path& path);

// Opens the file for appending (creating it), writes the bytes in one write at
// the current end of the file, whoever else has it open, and closes it again.
// Other openers are never locked out. False when opening or writing failed.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file as bytes; the error text is the system's.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes the bytes to a new file beside `path` and renames it over `path`, so a
// reader sees either the old content or the new, never a part. The new file
// takes the mode bits of the file it replaces (0644 for a new one).
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

// Creates the folder and its missing ancestors (an existing folder is fine).
std::expected<void, std::string> create_folders(const std::filesystem::path& path);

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
