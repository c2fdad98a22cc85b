// A build's cancellation: the flag and the process group of the script running now.
#include "build/build_cancellation.hpp"

#include <utility>

namespace velmoria::build {

void BuildCancellation::cancel() {
  std::lock_guard lock(mutex_);
  // Never cleared again, so each later script_started ends its script too.
  cancelled_ = true;
  if (running_)
    (void)platform::end_process_group(*running_);
}

bool BuildCancellation::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void BuildCancellation::script_started(platform::ProcessGroup process_group) {
  std::lock_guard lock(mutex_);
  running_ = std::move(process_group);
  if (cancelled_)
    (void)platform::end_process_group(*running_);
}

void BuildCancellation::script_ended() {
  std::lock_guard lock(mutex_);
  running_.reset();
}

}  // namespace velmoria::build
