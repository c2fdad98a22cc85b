// One launcher per installation (posix/instance_claim_posix.cpp, win32/instance_claim_win32.cpp).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace velmoria::platform {

// One launcher per installation. The claim lasts as long as this object and
// ends with the process whatever way it ends, so a crash never leaves a stale
// claim behind: on Linux an flock on `private/launcher.lock` (the descriptor
// is not inherited by children), on Windows a named mutex per installation
// path. A later launcher asks the holder to come to the front through
// `private/launcher-raise.fifo` (Linux) or a named event (Windows).
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  // `raise` runs on a thread of its own each time a later launcher of the
  // installation asks for the window. Set once.
  virtual void on_raise_request(std::function<void()> raise) = 0;
};

// Another launcher holds the installation.
struct ClaimHeld {};

using ClaimOutcome = std::variant<std::unique_ptr<InstanceClaim>, ClaimHeld>;

// Claims the installation at `installation_root` for this process, waiting up
// to `wait` for a claim another process holds to go (a launcher handing over
// to this one is still ending). The error says why no claim could be made at
// all (a folder that cannot be written); the launcher then runs without one.
std::expected<ClaimOutcome, std::string> claim_installation(
    const std::filesystem::path& installation_root, std::chrono::milliseconds wait);

// Asks the launcher that holds the installation to bring its window to the
// front. On Windows this process, which the user just started and so may
// bring windows to the front, lets the holder do so.
std::expected<void, std::string> ask_holder_to_raise(
    const std::filesystem::path& installation_root);

// The process's own claim, kept from the start until the process ends or
// `release_instance_claim` lets it go: whatever outlives the launcher's
// window (a watch over a launched game) runs without it, so that a new
// launcher may start meanwhile.
void hold_instance_claim(std::unique_ptr<InstanceClaim> claim);
void release_instance_claim();

}  // namespace velmoria::platform
