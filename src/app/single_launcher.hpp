// One launcher per installation: the start-up's claim, and how long a follower waits for it.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/process_effects.hpp"
#include "platform/instance_claim.hpp"

namespace velmoria::app {

// Set for the launcher that an update's self-copy starts: it follows a
// launcher of the installation that may not have ended yet.
inline constexpr std::string_view hand_over_variable = "VELMORIA_HAND_OVER";
// How long a launcher that follows another waits for the other's claim.
inline constexpr std::chrono::milliseconds successor_claim_wait{5000};

// A launcher that follows another one of the installation, which may still be
// ending: a relaunch after a web view failure, the update's self-copy (its
// "/UPDATE" switch) or the launcher the self-copy starts.
bool follows_another_launcher(
    std::span<const std::string> arguments,
    const std::function<std::optional<std::string>(const std::string&)>& get_env);

// What the start-up does when it meets another launcher of the installation,
// besides the log.
struct SingleLauncherEffects : diagnostics::ProcessEffects {
  std::function<std::expected<platform::ClaimOutcome, std::string>(const std::filesystem::path&,
                                                                   std::chrono::milliseconds)>
      claim;
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> ask_to_raise;
};
// The real effects; the log writes MAIN records, in diagnostic mode only.
SingleLauncherEffects system_single_launcher_effects(bool diagnostic);

// Claims the installation for this launcher. Null with `go_on` false: another
// launcher holds it and was asked to come to the front, and this one ends
// with 0. Without a claim that could be made at all, the launcher runs on
// unclaimed (`go_on` true, no claim).
struct LauncherClaim {
  bool go_on = true;
  std::unique_ptr<platform::InstanceClaim> claim;
};
LauncherClaim claim_launcher(const std::filesystem::path& installation_root, bool successor,
                             const SingleLauncherEffects& effects);

}  // namespace velmoria::app
