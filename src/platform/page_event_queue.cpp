// The queue of events waiting for the page, batched under its own lock.
#include "platform/page_event_queue.hpp"

#include <utility>

namespace velmoria::platform {

// With a limit of 0 events, has_room could not find fewer than 2 * 0 waiting, so 0 becomes 1.
PageEventQueue::PageEventQueue(std::size_t max_events, std::size_t max_bytes)
    : max_events_(max_events == 0 ? 1 : max_events), max_bytes_(max_bytes) {}

bool PageEventQueue::push(std::string entry) {
  std::lock_guard lock(mutex_);
  // An event larger than the byte limit still goes, in a batch of its own.
  if (waiting_.empty() || waiting_.back().events >= max_events_ ||
      waiting_.back().bytes + entry.size() > max_bytes_) {
    waiting_.emplace_back();
    waiting_.back().text.push_back('[');
  } else {
    waiting_.back().text += ',';
  }
  Pending& batch = waiting_.back();
  batch.text += entry;
  ++batch.events;
  batch.bytes += entry.size();
  ++waiting_events_;
  waiting_bytes_ += entry.size();
  ++pushed_;
  // One wake-up is enough for many pushes: the flag stays set until take_batch clears it, and
  // while a batch runs its completion leads to the next take.
  if (wake_due_ || !running_.empty())
    return false;
  wake_due_ = true;
  return true;
}

// Called with mutex_ held. With the default limits there is room below 8000 waiting events and
// below 2 MiB of entries; the batch that is running does not count.
bool PageEventQueue::has_room() const {
  return closed_ || stalled_ ||
         (waiting_events_ < batches_of_room * max_events_ &&
          waiting_bytes_ < batches_of_room * max_bytes_);
}

void PageEventQueue::wait_for_room(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  if (!room_.wait_for(lock, patience, [this] { return has_room(); }))
    stalled_ = true;
}

void PageEventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

std::optional<std::string> PageEventQueue::take_batch(bool force) {
  std::unique_lock lock(mutex_);
  // Cleared even when nothing is handed out, or later pushes would never ask for a wake-up again.
  wake_due_ = false;
  if (waiting_.empty() || (!running_.empty() && !force))
    return std::nullopt;
  Pending batch = std::move(waiting_.front());
  waiting_.pop_front();
  waiting_events_ -= batch.events;
  waiting_bytes_ -= batch.bytes;
  running_.push_back(batch.events);
  // Judged while the lock is held, but waiters are notified after the unlock, so they do not wake
  // only to block on the mutex.
  const bool room = has_room();
  lock.unlock();
  if (room)
    room_.notify_all();
  batch.text += ']';
  return std::move(batch.text);
}

void PageEventQueue::batch_done() {
  {
    std::lock_guard lock(mutex_);
    if (running_.empty())
      return;
    // Batches finish in order, so a running total is enough for delivered(): with mark 5 and
    // batches of 3 and 4 events, done_ goes to 3, then 7, and only then is the mark reached.
    done_ += running_.front();
    running_.pop_front();
    stalled_ = false;
  }
  room_.notify_all();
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
