#include "build/running_builds.hpp"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace velmoria::build {
namespace {

std::mutex running_mutex;
std::set<std::string> running_folders;

std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(folder, ignored);
  if (absolute.empty())
    absolute = folder;
  auto normal = absolute.lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal.native();
}

}  // namespace

BuildClaim::BuildClaim(BuildClaim&& other) noexcept
    : key_(std::move(other.key_)), held_(std::exchange(other.held_, false)) {}

BuildClaim& BuildClaim::operator=(BuildClaim&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

BuildClaim::~BuildClaim() {
  release();
}

void BuildClaim::release() {
  if (!held_)
    return;
  held_ = false;
  std::lock_guard lock(running_mutex);
  running_folders.erase(key_);
}

std::optional<BuildClaim> claim_target_folder(const std::filesystem::path& folder) {
  auto key = folder_key(folder);
  std::lock_guard lock(running_mutex);
  if (!running_folders.insert(key).second)
    return std::nullopt;
  return BuildClaim(std::move(key));
}

}  // namespace velmoria::build
