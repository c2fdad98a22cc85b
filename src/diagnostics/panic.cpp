// The panic hook: an escaped exception or std::terminate becomes a record and an error box.
#include "diagnostics/panic.hpp"

#include <atomic>

#include "diagnostics/diagnostic_log.hpp"
#include "platform/message_box.hpp"
#include "platform/native_texts.hpp"
#include "platform/system.hpp"

namespace velmoria::diagnostics {
namespace {

std::atomic<bool> hook_installed{false};
std::atomic<ErrorBoxFunction> error_box_override{nullptr};

std::string exception_message(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined; std::terminate called with no exception in
  // flight leads here.
  if (!error)
    return "no exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown exception";
  }
}

[[noreturn]] void on_terminate() {
  // A terminate handler must not return, hence the exit right after the report.
  report_panic("std::terminate called:\n" + exception_message(std::current_exception()));
  platform::exit_now(panic_exit_code);
}

}  // namespace

void install_panic_hook() {
  std::set_terminate(on_terminate);
  hook_installed = true;
}

bool panic_hook_installed() {
  return hook_installed;
}

// `where` is the place the guard was called from, not the place of the throw.
std::string describe_panic(std::string_view thread_name, const std::source_location& where,
                           std::exception_ptr error) {
  std::string text = "thread '";
  text += thread_name;
  text += "' failed in the body started at ";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ":\n";
  text += exception_message(error);
  return text;
}

void report_panic(const std::string& description) {
  const std::string text = "PANIC: " + description;
  log_main(text);
  const std::string caption = platform::native_text("panic.caption");
  if (auto box = error_box_override.load()) {
    box(caption, text);
  } else {
    platform::show_error_box(caption, text);
  }
}

void set_error_box_for_testing(ErrorBoxFunction function) {
  error_box_override = function;
}

void panic_on_main_thread(const std::source_location& where, std::exception_ptr error) {
  report_panic(describe_panic("main", where, error));
  platform::exit_now(panic_exit_code);
}

}  // namespace velmoria::diagnostics
