#include "platform/page_event_queue.hpp"

namespace velmoria::platform {

PageEventQueue::PageEventQueue(std::size_t max_events, std::size_t max_bytes)
    : max_events_(max_events == 0 ? 1 : max_events), max_bytes_(max_bytes) {}

bool PageEventQueue::push(std::string statement) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(statement));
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
  std::string script;
  std::size_t taken = 0;
  // An event larger than the byte limit still goes, on its own.
  while (!waiting_.empty() && taken < max_events_ &&
         (taken == 0 || script.size() + waiting_.front().size() <= max_bytes_)) {
    script += waiting_.front();
    script += '\n';
    waiting_.pop_front();
    ++taken;
  }
  // The value of the last statement would otherwise be serialised back.
  script += "void 0;";
  running_.push_back(taken);
  return script;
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
