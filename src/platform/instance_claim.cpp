// The process's own installation claim, held until the process ends or lets it go.
#include "platform/instance_claim.hpp"

#include <mutex>
#include <utility>

namespace velmoria::platform {
namespace {

std::mutex held_mutex;
std::unique_ptr<InstanceClaim> held;

}  // namespace

void hold_instance_claim(std::unique_ptr<InstanceClaim> claim) {
  std::lock_guard lock(held_mutex);
  held = std::move(claim);
}

void release_instance_claim() {
  std::unique_ptr<InstanceClaim> released;
  std::lock_guard lock(held_mutex);
  released = std::move(held);
}

}  // namespace velmoria::platform
