// What closing the main window does while a build runs.
#include "shell/close_request.hpp"

#include <string>

#include "build/build_session.hpp"
#include "commands/installation_root.hpp"
#include "platform/message_box.hpp"
#include "platform/native_texts.hpp"
#include "platform/system.hpp"

namespace velmoria::shell {
namespace {

// Decides whether the launcher may end while a build runs: it asks the user, and on a Yes cancels
// the build and waits for its end. confirm_close works through a record of callables, which
// system_close_request_effects fills with the real session, dialog and clock. CloseState carries
// the answer from one close to the next.
build::BuildSession& session() {
  return build::build_session_for(commands::find_installation_root());
}

}  // namespace

CloseState& launcher_close_state() {
  static CloseState state;
  return state;
}

CloseRequestEffects system_close_request_effects() {
  auto effects = diagnostics::with_system_process_effects<CloseRequestEffects>();
  effects.build_running = [] { return session().running(); };
  effects.ask = [](const std::string& caption, const std::string& question) {
    return platform::ask_yes_no(caption, question);
  };
  effects.cancel_build = [] { (void)session().cancel(); };
  effects.wait_for_build_end = [](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The build is checked before the deadline, so one that has already ended gives true even with
    // a limit of zero.
    while (session().running()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      platform::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
  return effects;
}

bool confirm_close(const CloseRequestEffects& effects, CloseState& state) {
  if (state.quit_confirmed || !effects.build_running())
    return true;
  // exchange tests and sets the flag in one step, so only one caller can open the question.
  if (state.asking.exchange(true))
    return false;
  const bool yes =
      effects.ask(platform::native_text("close.caption"), platform::native_text("close.question"));
  state.asking = false;
  if (!yes) {
    effects.log("[CLOSE] Close during a build: the user kept the launcher running.");
    return false;
  }
  // Set before the cancel and the wait, so a close arriving meanwhile passes without a second
  // question.
  state.quit_confirmed = true;
  // It may have ended while the question was open; cancelling then does nothing.
  effects.log("[CLOSE] Close during a build: stopping the build, then quitting.");
  effects.cancel_build();
  if (!effects.wait_for_build_end(close_build_wait))
    effects.log("[CLOSE] The build did not end in time; quitting all the same.");
  return true;
}

}  // namespace velmoria::shell
