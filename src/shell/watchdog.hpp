// The watchdog thread: a heartbeat record of the window's state every 3 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_handle.hpp"

namespace velmoria::shell {

inline constexpr std::chrono::seconds heartbeat_interval{3};

// The window's state as one cycle sees it; a query that failed reads false.
struct WindowSample {
  bool visible = false;
  bool minimized = false;
  bool focused = false;
};

// Asks visible, minimized and focused, in that order, each answer waited for.
WindowSample sample_window(platform::WindowHandle& window);

// One cycle after its sleep: samples the window and gives the heartbeat record
// when the cycle writes one (every fourth cycle, and every cycle while the
// window is hidden or minimized).
std::optional<std::string> heartbeat_cycle(std::uint64_t counter, platform::WindowHandle& window);

// What the loop does to the world; tests replace it.
struct WatchdogHooks {
  std::function<void(std::string_view)> log;             // default: log_native
  std::function<void(std::chrono::milliseconds)> sleep;  // default: platform::sleep_for
  // Starts a detached thread running the body under the panic guard.
  std::function<void(std::string name, std::function<void()> body)> start_thread;
};
WatchdogHooks default_watchdog_hooks();

// The heartbeat loop. Only observes the window; runs until the process ends
// (or, in tests, until a hook throws).
[[noreturn]] void run_watchdog(platform::WindowHandle& window, const WatchdogHooks& hooks);

// Starts the loop on its own detached thread, which keeps the handle alive.
// A thread that cannot be created throws, which on the main thread is a panic.
void start_watchdog(std::shared_ptr<platform::WindowHandle> window,
                    WatchdogHooks hooks = default_watchdog_hooks());

}  // namespace velmoria::shell
