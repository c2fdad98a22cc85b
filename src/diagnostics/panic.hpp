// Panics and guarded threads: every thread body of the launcher runs under this guard.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace velmoria::diagnostics {

inline constexpr int panic_exit_code = 101;

// Installs the process-wide panic hook: from now on an exception escaping a
// guarded body, or std::terminate, is reported (a "PANIC: ..." record and an
// error box). Before it is installed, the default C++ handling applies.
void install_panic_hook();
bool panic_hook_installed();

// The two-line description of an escaped exception: where the failing body was
// started, then the exception's own message.
std::string describe_panic(std::string_view thread_name, const std::source_location& where,
                           std::exception_ptr error);

// Writes "PANIC: <description>" with log_main and shows the error box (captioned
// with the "panic.caption" text, the description as it is); returns
// when the user has closed it.
void report_panic(const std::string& description);

// Replaces the error box (tests only; nullptr restores the real one).
using ErrorBoxFunction = void (*)(const std::string& caption, const std::string& text);
void set_error_box_for_testing(ErrorBoxFunction function);

// Runs a thread body. An exception escaping it is a panic: reported, after which
// the body is simply over and the thread ends. Without the hook it is rethrown.
template <typename Body>
void run_guarded(std::string_view thread_name, Body&& body,
                 const std::source_location& where = std::source_location::current()) {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    if (!panic_hook_installed())
      throw;
    report_panic(describe_panic(thread_name, where, std::current_exception()));
  }
}

// Starts a thread whose body runs guarded. Every thread of the launcher is
// started through here.
template <typename Body>
std::thread start_guarded_thread(
    std::string thread_name, Body body,
    const std::source_location& where = std::source_location::current()) {
  return std::thread([name = std::move(thread_name), body = std::move(body), where]() mutable {
    run_guarded(name, body, where);
  });
}

// The main thread's guard: a panic is reported, then the process ends with 101.
void panic_on_main_thread(const std::source_location& where, std::exception_ptr error);

template <typename Body>
void run_main_guarded(Body&& body,
                      const std::source_location& where = std::source_location::current()) {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    if (!panic_hook_installed())
      throw;
    panic_on_main_thread(where, std::current_exception());
  }
}

}  // namespace velmoria::diagnostics
