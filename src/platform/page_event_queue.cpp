// The queue of events waiting for the page, batched under its own lock.
#include "platform/page_event_queue.hpp"

namespace velmoria::platform {

PageEventQueue::PageEventQueue(std::size_t max_events, std::size_t max_bytes)
    : max_events_(max_events == 0 ? 1 : max_events), max_bytes_(max_bytes) {}

bool PageEventQueue::push(std::string entry) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(entry));
  ++pushed_;
  if (wake_due_ || !running_.empty())
    return false;
  wake_due_ = true;
  return true;
}

std::optional<std::string> PageEventQueue::take_batch(bool force) {
  std::lock_guard lock(mutex_);
  wake_due_ = false;
  if (waiting_.empty() || (!running_.empty() && !force))
    return std::nullopt;
  std::string batch = "[";
  std::size_t taken = 0;
  std::size_t bytes = 0;
  // An event larger than the byte limit still goes, on its own.
  while (!waiting_.empty() && taken < max_events_ &&
         (taken == 0 || bytes + waiting_.front().size() <= max_bytes_)) {
    if (taken > 0)
      batch += ',';
    bytes += waiting_.front().size();
    batch += waiting_.front();
    waiting_.pop_front();
    ++taken;
  }
  batch += ']';
  running_.push_back(taken);
  return batch;
}

void PageEventQueue::batch_done() {
  std::lock_guard lock(mutex_);
  if (running_.empty())
    return;
  done_ += running_.front();
  running_.pop_front();
}

std::uint64_t PageEventQueue::mark() {
  std::lock_guard lock(mutex_);
  return pushed_;
}

bool PageEventQueue::delivered(std::uint64_t mark) {
  std::lock_guard lock(mutex_);
  return done_ >= mark;
}

}  // namespace velmoria::platform
