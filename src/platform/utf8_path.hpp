// Where text meets a path: the only two conversions between UTF-8 and file names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::platform {

// Text meets a path only through these two. A std::filesystem::path made from
// a narrow string, and its string(), use the ANSI code page on Windows, so the
// text goes through char8_t instead.

// The path that UTF-8 text names. On POSIX the bytes are the name as they are;
// on Windows ill-formed UTF-8 is made well-formed (U+FFFD) before it becomes
// UTF-16, as the conversion would otherwise throw.
std::filesystem::path path_from_utf8(std::string_view text);

// A path as UTF-8 text, always well-formed: what is not Unicode (bytes that are
// not UTF-8 on POSIX, a lone surrogate on Windows) becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// A relative path the launcher writes with "/" between its parts
// ("scripts/run-usa.ps1"), joined part by part with the system's separator, so
// that a Windows path shown or passed on reads "C:\Launcher\scripts\run-usa.ps1"
// rather than mixing both. Empty parts (a doubled or trailing "/") add nothing.
std::filesystem::path path_from_relative_utf8(std::string_view text);

}  // namespace velmoria::platform
