// The registry of target folders being built, under its own lock.
#include "build/running_builds.hpp"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace velmoria::build {
namespace {

std::mutex running_mutex;
std::map<std::filesystem::path, std::shared_ptr<BuildCancellation>> running_folders;

std::filesystem::path folder_key(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(folder, ignored);
  if (absolute.empty())
    absolute = folder;
  auto normal = absolute.lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal;
}

}  // namespace

BuildClaim::BuildClaim(BuildClaim&& other) noexcept
    : key_(std::move(other.key_)),
      held_(std::exchange(other.held_, false)),
      cancellation_(std::move(other.cancellation_)) {}

BuildClaim& BuildClaim::operator=(BuildClaim&& other) noexcept {
  // Without this check, moving a claim onto itself would release it.
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    held_ = std::exchange(other.held_, false);
    cancellation_ = std::move(other.cancellation_);
  }
  return *this;
}

BuildClaim::~BuildClaim() {
  release();
}

void BuildClaim::release() {
  if (!held_)
    return;
  // Cleared first, so the destructor after an explicit release erases nothing; another build may
  // hold the same key by then.
  held_ = false;
  std::lock_guard lock(running_mutex);
  running_folders.erase(key_);
}

std::optional<BuildClaim> claim_target_folder(const std::filesystem::path& folder) {
  auto key = folder_key(folder);
  auto cancellation = std::make_shared<BuildCancellation>();
  std::lock_guard lock(running_mutex);
  if (!running_folders.emplace(key, cancellation).second)
    return std::nullopt;
  return BuildClaim(std::move(key), std::move(cancellation));
}

bool cancel_running_builds() {
  std::lock_guard lock(running_mutex);
  // The entries stay, so a cancelled build keeps its folder until its own claim is released.
  for (const auto& [folder, cancellation] : running_folders)
    cancellation->cancel();
  return !running_folders.empty();
}

}  // namespace velmoria::build
