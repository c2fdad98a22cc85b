// The updates a check found, held for the page by handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/release_manifest.hpp"

namespace velmoria::update {

// An update a check has found, kept for the page under its handle.
struct PendingUpdate {
  ReleaseManifest manifest;
  PackageSource package;

  // The verified package once downloaded; guarded by `mutex`.
  std::mutex mutex;
  std::optional<std::string> verified_package;
  bool busy = false;  // a download or an installation is under way
};

// The handles the page holds. Handles count up from 1 and are never reused.
// Callable from any thread.
class PendingUpdates {
 public:
  std::uint64_t add(std::shared_ptr<PendingUpdate> update);
  std::shared_ptr<PendingUpdate> find(std::uint64_t handle) const;
  // False when no update is kept under that handle.
  bool release(std::uint64_t handle);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::shared_ptr<PendingUpdate>> updates_;
};

}  // namespace velmoria::update
