// The watchdog's heartbeat: a window sample and a record every cycle.
#include "shell/watchdog.hpp"

#include <utility>

namespace velmoria::shell {
namespace {

const char* flag(bool value) {
  return value ? "true" : "false";
}

}  // namespace

WindowSample sample_window(platform::WindowHandle& window) {
  WindowSample sample;
  sample.visible = window.is_visible().value_or(false);
  sample.minimized = window.is_minimized().value_or(false);
  sample.focused = window.is_focused().value_or(false);
  return sample;
}

std::optional<std::string> heartbeat_cycle(std::uint64_t counter, platform::WindowHandle& window) {
  const WindowSample sample = sample_window(window);
  // With a visible window that is not minimized, cycles 4, 8 and 12 write a record. A failed
  // visibility query reads as hidden, so that cycle writes one too.
  if (counter % 4 != 0 && sample.visible && !sample.minimized)
    return std::nullopt;
  // Nominal time: the sleeps only, not the time the queries waited.
  const std::uint64_t elapsed_seconds =
      counter * static_cast<std::uint64_t>(heartbeat_interval.count());
  return "[Watchdog Heartbeat #" + std::to_string(counter) + " (" +
         std::to_string(elapsed_seconds) + "s)] window: visible=" + flag(sample.visible) +
         " minimized=" + flag(sample.minimized) + " focused=" + flag(sample.focused);
}

void run_watchdog(platform::WindowHandle& window, const diagnostics::ProcessEffects& effects) {
  std::uint64_t counter = 0;
  for (;;) {
    effects.sleep(heartbeat_interval);
    ++counter;
    if (const auto record = heartbeat_cycle(counter, window))
      effects.log(*record);
  }
}

void start_watchdog(std::shared_ptr<platform::WindowHandle> window,
                    diagnostics::ProcessEffects effects) {
  auto start_thread = effects.start_thread;
  start_thread("watchdog", [window = std::move(window), effects = std::move(effects)] {
    run_watchdog(*window, effects);
  });
}

}  // namespace velmoria::shell
