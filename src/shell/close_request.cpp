// What closing the main window does while a build runs.
#include "shell/close_request.hpp"

#include <string>

#include "build/build_session.hpp"
#include "commands/installation_root.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "platform/message_box.hpp"
#include "platform/system.hpp"
#include "shell/app_config.hpp"

namespace velmoria::shell {
namespace {

build::BuildSession& session() {
  return build::build_session_for(commands::find_installation_root());
}

}  // namespace

CloseState& launcher_close_state() {
  static CloseState state;
  return state;
}

CloseRequestHooks default_close_request_hooks() {
  return {
      .build_running = [] { return session().running(); },
      .ask =
          [](std::string_view question) {
            return platform::ask_yes_no(std::string(product_name), std::string(question));
          },
      .cancel_build = [] { (void)session().cancel(); },
      .wait_for_build_end =
          [](std::chrono::milliseconds limit) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (session().running()) {
              if (std::chrono::steady_clock::now() >= deadline)
                return false;
              platform::sleep_for(std::chrono::milliseconds(50));
            }
            return true;
          },
      .log = [](std::string_view record) { diagnostics::log_native(record); },
  };
}

bool confirm_close(const CloseRequestHooks& hooks, CloseState& state) {
  if (state.quit_confirmed || !hooks.build_running())
    return true;
  if (state.asking.exchange(true))
    return false;
  const bool yes = hooks.ask(close_during_build_question);
  state.asking = false;
  if (!yes) {
    hooks.log("[CLOSE] Close during a build: the user kept the launcher running.");
    return false;
  }
  state.quit_confirmed = true;
  // It may have ended while the question was open; cancelling then does nothing.
  hooks.log("[CLOSE] Close during a build: stopping the build, then quitting.");
  hooks.cancel_build();
  if (!hooks.wait_for_build_end(close_build_wait))
    hooks.log("[CLOSE] The build did not end in time; quitting all the same.");
  return true;
}

}  // namespace velmoria::shell
