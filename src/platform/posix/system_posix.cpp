// The process's facts on POSIX: executable, folders, arguments, environment, clock.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"

namespace velmoria::platform {

std::expected<std::filesystem::path, std::string> current_exe() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::unexpected(os_error_text(error.value()));
  return path;
}

std::expected<std::filesystem::path, std::string> current_dir() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  if (error)
    return std::unexpected(os_error_text(error.value()));
  return path;
}

std::vector<std::string> command_line_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Each argument ends with a null byte, so the bytes of "a", an empty argument and "b" give three
  // entries, the empty one included. The program's name comes first, and an unreadable file gives
  // an empty list.
  while (start < content.size()) {
    std::size_t end = content.find('\0', start);
    if (end == std::string::npos)
      end = content.size();
    arguments.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A value that is not valid UTF-8 is treated like an unset variable; one that is set but empty
  // comes back as an empty string.
  if (value == nullptr || !is_valid_utf8(value))
    return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

LocalTime local_time(long long seconds_since_epoch) {
  const std::time_t value = static_cast<std::time_t>(seconds_since_epoch);
  std::tm parts{};
  localtime_r(&value, &parts);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become 2025 and 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void exit_now(int code) {
  // _Exit runs no exit handlers or static destructors and need not flush, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(code);
}

std::optional<std::string> home_folder_for_tilde() {
  return get_env("HOME");
}

namespace {

void* run_body(void* data) {
  auto* body = static_cast<std::function<void()>*>(data);
  (*body)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A size the system refuses, such as one below its minimum, sets error, and no thread is
  // started.
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attributes, run_body, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(os_error_text(error));
  // The thread uses body through its address, so this function must not return before the thread
  // has ended.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velmoria::platform
