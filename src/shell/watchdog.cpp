// The watchdog's heartbeat: a window sample and a record every cycle.
#include "shell/watchdog.hpp"

#include <utility>

#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "platform/system.hpp"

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
  if (counter % 4 != 0 && sample.visible && !sample.minimized)
    return std::nullopt;
  // Nominal time: the sleeps only, not the time the queries waited.
  const std::uint64_t elapsed_seconds =
      counter * static_cast<std::uint64_t>(heartbeat_interval.count());
  return "[Watchdog Heartbeat #" + std::to_string(counter) + " (" +
         std::to_string(elapsed_seconds) + "s)] window: visible=" + flag(sample.visible) +
         " minimized=" + flag(sample.minimized) + " focused=" + flag(sample.focused);
}

WatchdogHooks default_watchdog_hooks() {
  WatchdogHooks hooks;
  hooks.log = [](std::string_view message) { diagnostics::log_native(message); };
  hooks.sleep = [](std::chrono::milliseconds duration) { platform::sleep_for(duration); };
  hooks.start_thread = [](std::string name, std::function<void()> body) {
    diagnostics::start_guarded_thread(std::move(name), std::move(body)).detach();
  };
  return hooks;
}

void run_watchdog(platform::WindowHandle& window, const WatchdogHooks& hooks) {
  std::uint64_t counter = 0;
  for (;;) {
    hooks.sleep(heartbeat_interval);
    ++counter;
    if (const auto record = heartbeat_cycle(counter, window))
      hooks.log(*record);
  }
}

void start_watchdog(std::shared_ptr<platform::WindowHandle> window, WatchdogHooks hooks) {
  auto start_thread = hooks.start_thread;
  start_thread("watchdog", [window = std::move(window), hooks = std::move(hooks)] {
    run_watchdog(*window, hooks);
  });
}

}  // namespace velmoria::shell
