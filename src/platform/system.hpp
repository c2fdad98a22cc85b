// The process and its system (posix/system_posix.cpp, win32/system_win32.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::platform {

// Full path of the running executable.
std::expected<std::filesystem::path, std::string> current_exe();

// The process's current directory.
std::expected<std::filesystem::path, std::string> current_dir();

// Every command-line argument of this process, the program path first, read
// afresh from the operating system on each call (so it answers on any thread).
std::vector<std::string> command_line_arguments();

// An environment variable; absent and not valid UTF-8 count alike, as absent.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder for a leading "~/" in a typed folder: HOME on Linux;
// std::nullopt where the platform gives "~" no meaning (Windows).
std::optional<std::string> home_folder_for_tilde();

// Sets a variable in this process's environment (inherited by later children).
// Only called before other threads exist.
void set_env(const std::string& name, const std::string& value);

// A moment in local wall-clock time (time-zone offset and daylight saving applied).
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime local_time(long long seconds_since_epoch);

void sleep_for(std::chrono::milliseconds duration);

// Runs `body` on a new thread with the given stack size and waits for it.
// Fails when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body);

// Ends the process at once with the code, without running destructors.
[[noreturn]] void exit_now(int code);

}  // namespace velmoria::platform
