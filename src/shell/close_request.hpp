// Closing the main window during a build: the question, and what each answer does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "diagnostics/process_effects.hpp"

namespace velmoria::shell {

// How long a quit waits for the cancelled build's processes to end.
inline constexpr std::chrono::milliseconds close_build_wait{10000};

// What closing the main window needs to know and do besides the log.
struct CloseRequestEffects : diagnostics::ProcessEffects {
  std::function<bool()> build_running;
  // The native Yes/No question, No the default; true for Yes.
  std::function<bool(const std::string& caption, const std::string& question)> ask;
  std::function<void()> cancel_build;
  // True once the build has ended, false when `limit` passed first.
  std::function<bool(std::chrono::milliseconds limit)> wait_for_build_end;
};

// A Yes holds for the rest of the process (the close it starts comes back
// through the window's own close request), and a question already open
// answers a close that arrives meanwhile (delivered by the question's own
// message loop) with No.
struct CloseState {
  std::atomic<bool> quit_confirmed = false;
  std::atomic<bool> asking = false;
};
CloseState& launcher_close_state();

// The effects for the installation this launcher runs in.
CloseRequestEffects system_close_request_effects();

// Whether the launcher may end now. Without a build, at once; during one the
// user is asked first (the "close.caption" and "close.question" texts), and a
// Yes cancels the build as Cancel does and waits (bounded) for its processes
// to end.
bool confirm_close(const CloseRequestEffects& effects, CloseState& state = launcher_close_state());

}  // namespace velmoria::shell
