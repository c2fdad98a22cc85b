// The watchdog thread: a heartbeat record of the window's state every 3 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/process_effects.hpp"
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

// The heartbeat loop: sleeps and logs through `effects`, and only observes the
// window; runs until the process ends (or, in tests, until an effect throws).
[[noreturn]] void run_watchdog(platform::WindowHandle& window,
                               const diagnostics::ProcessEffects& effects);

// Starts the loop through `effects.start_thread`; the thread keeps the handle
// alive. A thread that cannot be created throws, which on the main thread is a
// panic.
void start_watchdog(std::shared_ptr<platform::WindowHandle> window,
                    diagnostics::ProcessEffects effects = diagnostics::system_process_effects());

}  // namespace velmoria::shell
