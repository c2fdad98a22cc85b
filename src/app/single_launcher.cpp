// One launcher per installation at start: claim it, or ask its holder to come to the front.
#include "app/single_launcher.hpp"

#include <utility>
#include <variant>

#include "diagnostics/diagnostic_log.hpp"
#include "platform/rules/utf8.hpp"
#include "shell/relaunch_counter.hpp"

namespace velmoria::app {

// Looks for three marks and stops at the first one found: a relaunch count above zero, a non-empty
// hand-over variable, or the "/UPDATE" switch in any letter case. The answer decides whether
// claim_launcher may wait.
bool follows_another_launcher(
    std::span<const std::string> arguments,
    const std::function<std::optional<std::string>(const std::string&)>& get_env) {
  if (shell::relaunch_count(get_env(std::string(shell::relaunch_variable))) > 0)
    return true;
  const auto handed_over = get_env(std::string(hand_over_variable));
  // Empty counts as unset, because launcher_main blanks the variable right after this check so
  // that later child processes do not inherit the mark.
  if (handed_over && !handed_over->empty())
    return true;
  for (const auto& argument : arguments) {
    if (platform::equals_ignoring_ascii_case(argument, "/UPDATE"))
      return true;
  }
  return false;
}

SingleLauncherEffects system_single_launcher_effects(bool diagnostic) {
  auto effects = diagnostics::with_system_process_effects<SingleLauncherEffects>();
  effects.claim = platform::claim_installation;
  effects.ask_to_raise = platform::ask_holder_to_raise;
  effects.log = [diagnostic](std::string_view record) {
    if (diagnostic)
      diagnostics::log_main(record);
  };
  return effects;
}

LauncherClaim claim_launcher(const std::filesystem::path& installation_root, bool successor,
                             const SingleLauncherEffects& effects) {
  // The first try does not wait, so a start that finds the installation free is not delayed.
  auto outcome = effects.claim(installation_root, std::chrono::milliseconds(0));
  // Only a held claim is worth waiting for. An error skips the second try and is handled below.
  if (successor && outcome && std::holds_alternative<platform::ClaimHeld>(*outcome)) {
    effects.log("Waiting for the launcher before this one to end...");
    outcome = effects.claim(installation_root, successor_claim_wait);
  }
  if (!outcome) {
    effects.log("Launcher claim not made (" + outcome.error() + "); running without one.");
    // The default LauncherClaim has go_on true and a null claim, so a failed claim never stops the
    // start.
    return {};
  }
  if (auto* claim = std::get_if<std::unique_ptr<platform::InstanceClaim>>(&*outcome))
    return {true, std::move(*claim)};

  // Whether the holder could be asked changes only the record; both branches end in go_on false.
  if (auto asked = effects.ask_to_raise(installation_root); asked) {
    effects.log(
        "Another launcher runs in this installation: asked it to come to the front; "
        "exiting.");
  } else {
    effects.log(
        "Another launcher runs in this installation; it could not be asked to come to "
        "the front (" +
        asked.error() + "); exiting.");
  }
  return {false, nullptr};
}

}  // namespace velmoria::app
