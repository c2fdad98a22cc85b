// Claims on target folders, so two builds never write into one game data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "build/build_cancellation.hpp"

namespace velmoria::build {

// Holds one target folder as "being built" until it is destroyed. Move-only.
class BuildClaim {
 public:
  BuildClaim() = default;
  BuildClaim(BuildClaim&& other) noexcept;
  BuildClaim& operator=(BuildClaim&& other) noexcept;
  BuildClaim(const BuildClaim&) = delete;
  BuildClaim& operator=(const BuildClaim&) = delete;
  ~BuildClaim();

  void release();

  // How this build is cancelled (cancel_running_builds reaches it while the
  // claim is held).
  const std::shared_ptr<BuildCancellation>& cancellation() const { return cancellation_; }

 private:
  friend std::optional<BuildClaim> claim_target_folder(const std::filesystem::path&);
  BuildClaim(std::filesystem::path key, std::shared_ptr<BuildCancellation> cancellation)
      : key_(std::move(key)), held_(true), cancellation_(std::move(cancellation)) {}

  std::filesystem::path key_;
  bool held_ = false;
  std::shared_ptr<BuildCancellation> cancellation_;
};

// Claims the folder for one build; std::nullopt while another build holds it.
// Folders are compared as absolute, lexically normal paths, so "game-data"
// under the root and the root's own absolute "game-data" are one folder.
std::optional<BuildClaim> claim_target_folder(const std::filesystem::path& folder);

// Cancels every build that holds a claim now; false when none does.
bool cancel_running_builds();

}  // namespace velmoria::build
