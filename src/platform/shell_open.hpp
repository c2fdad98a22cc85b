// Starting a program through the Windows shell, or as a child elsewhere (posix/, win32/).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// Why the Windows shell could not open a program: the text for a ShellExecuteW
// result of 32 or less (a larger one is success and has no text).
std::string shell_open_failure_text(std::intptr_t result);

// Windows only: starts `program` through the shell (ShellExecuteW, "open", no
// owner window, no working folder of its own, SW_SHOW) with `parameters` as
// its parameter text, and does not wait for it. The error is
// shell_open_failure_text of the shell's answer.
std::expected<void, std::string> shell_open_program(const std::filesystem::path& program,
                                                    std::string_view parameters);

// Starts `program` to run on after this process ends, and does not wait for
// it: on Windows through the shell (shell_open_program) with `parameter_text`,
// the arguments as the shell passes them on; elsewhere as a child process with
// `arguments`.
std::expected<void, std::string> start_handed_over_program(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::string_view parameter_text);

// Opens a file or folder with the user's default program for it (the
// toolkit's URI launcher on Linux, ShellExecuteW "open" on Windows) and does
// not wait for it. The error text is the system's.
std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path);

}  // namespace velmoria::platform
