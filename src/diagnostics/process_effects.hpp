// The effects every feature shares (log, sleep, threads, boxes, exit) and the real ones.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace velmoria::diagnostics {

// What code does to the process and its user besides its own work. Each
// feature's `*Effects` struct derives from this and adds only its own members;
// tests start from an empty one (or from the real one) and replace what they
// observe.
struct ProcessEffects {
  std::function<void(std::string_view record)> log;      // real: log_native
  std::function<void(std::chrono::milliseconds)> sleep;  // real: platform::sleep_for
  // Starts a detached thread running the body under the panic guard.
  std::function<void(std::string name, std::function<void()> body)> start_thread;
  // Modal boxes; each returns when the user has closed it.
  std::function<void(const std::string& caption, const std::string& text)> show_error_box;
  // Kept above every other window.
  std::function<void(const std::string& caption, const std::string& text)> show_warning_box;
  // Ends the process. The real one never returns; a replacement may.
  std::function<void(int code)> exit_process;  // real: platform::exit_now
};

ProcessEffects system_process_effects();

// A feature's effects with the real process effects in its base and its own
// members empty, for the feature's own real ones to be filled in.
template <typename FeatureEffects>
FeatureEffects with_system_process_effects() {
  FeatureEffects effects;
  static_cast<ProcessEffects&>(effects) = system_process_effects();
  return effects;
}

}  // namespace velmoria::diagnostics
