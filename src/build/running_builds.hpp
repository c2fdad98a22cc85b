#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

 private:
  friend std::optional<BuildClaim> claim_target_folder(const std::filesystem::path&);
  explicit BuildClaim(std::string key) : key_(std::move(key)), held_(true) {}

  std::string key_;
  bool held_ = false;
};

// Claims the folder for one build; std::nullopt while another build holds it.
// Folders are compared as absolute, lexically normal paths, so "game-data"
// under the root and the root's own absolute "game-data" are one folder.
std::optional<BuildClaim> claim_target_folder(const std::filesystem::path& folder);

}  // namespace velmoria::build
