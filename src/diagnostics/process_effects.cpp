// The real process effects: the diagnostic log, sleep, guarded threads, boxes and exit.
#include "diagnostics/process_effects.hpp"

#include <utility>

#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "platform/message_box.hpp"
#include "platform/system.hpp"

namespace velmoria::diagnostics {

ProcessEffects system_process_effects() {
  return {
      .log = [](std::string_view record) { log_native(record); },
      .sleep = [](std::chrono::milliseconds duration) { platform::sleep_for(duration); },
      .start_thread =
          [](std::string name, std::function<void()> body) {
            start_guarded_thread(std::move(name), std::move(body)).detach();
          },
      .show_error_box = [](const std::string& caption,
                           const std::string& text) { platform::show_error_box(caption, text); },
      .show_warning_box =
          [](const std::string& caption, const std::string& text) {
            platform::show_warning_box(caption, text);
          },
      .exit_process = [](int code) { platform::exit_now(code); },
  };
}

}  // namespace velmoria::diagnostics
