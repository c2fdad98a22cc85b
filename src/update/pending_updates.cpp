// The pending updates' registry under its own lock.
#include "update/pending_updates.hpp"

namespace velmoria::update {

// Keeps shared ownership of each update under a counted handle, with one lock around every access.
// A pointer that `find` returned stays valid after `release`, which drops just the registry's own
// share.
std::uint64_t PendingUpdates::add(std::shared_ptr<PendingUpdate> update) {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = next_++;
  updates_.emplace(handle, std::move(update));
  return handle;
}

std::shared_ptr<PendingUpdate> PendingUpdates::find(std::uint64_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = updates_.find(handle);
  return found == updates_.end() ? nullptr : found->second;
}

bool PendingUpdates::release(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  return updates_.erase(handle) > 0;
}

}  // namespace velmoria::update
