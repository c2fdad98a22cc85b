// Native events waiting for the page, sent in batches with one batch running at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace velmoria::platform {

// Native events on their way into the page. Each event is one entry (a JSON
// array, see `page_event_entry`); they travel in batches, one batch running in
// the page at a time, so a chatty producer cannot queue thousands of separate
// evaluations that keep the page from drawing. Events wait while a batch runs
// and then go together, in the order they were pushed. A batch is the JSON
// array of its entries, which the page's `_dispatchBatch` takes as text: the
// script engine parses JSON several times faster than the same entries as an
// array literal in a script (and an array literal was already twice as fast
// as a call statement per event), which a build printing thousands of lines a
// second feels.
class PageEventQueue {
 public:
  static constexpr std::size_t default_max_events = 4000;
  static constexpr std::size_t default_max_bytes = 1 << 20;

  explicit PageEventQueue(std::size_t max_events = default_max_events,
                          std::size_t max_bytes = default_max_bytes);

  // Any thread. True when the caller must wake the sending thread, which then
  // calls `take_batch`; false when a wake-up is already due or a running
  // batch's completion will pick the event up.
  bool push(std::string entry);

  // Sending thread. The next batch's JSON text, or nothing when none waits
  // or a batch is still running. `force` takes one even then: used before a
  // reply that must not overtake the events sent ahead of it.
  std::optional<std::string> take_batch(bool force = false);

  // Sending thread, once per batch taken, whether it ran or failed. Batches
  // finish in the order they were taken.
  void batch_done();

  // A mark for the events pushed so far, and whether all of them have run in
  // the page (their batches are done). A reply that must not overtake the
  // events ahead of it waits for its mark, while those events still go one
  // batch at a time: sending them all at once stalled the page behind a
  // chatty build (docs/PERFORMANCE.md).
  std::uint64_t mark();
  bool delivered(std::uint64_t mark);

 private:
  const std::size_t max_events_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::deque<std::string> waiting_;
  std::deque<std::size_t> running_;  // the sizes of the batches taken, oldest first
  std::uint64_t pushed_ = 0;
  std::uint64_t done_ = 0;
  bool wake_due_ = false;
};

}  // namespace velmoria::platform
