// Native events waiting for the page, sent in batches with one batch running at a time.
#pragma once

#include <chrono>
#include <condition_variable>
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
//
// Waiting events are kept as the text of the batches they will go in, so an
// event costs its own bytes and nothing more. The queue is bounded for the
// producers that can wait (`wait_for_room`): a build printing faster than the
// page takes its lines is held up as a terminal holds up a program that
// prints faster than it draws, instead of piling its output up here; and an
// answer to a page call, which follows the events emitted before it, then
// waits behind a few batches at most.
class PageEventQueue {
 public:
  static constexpr std::size_t default_max_events = 4000;
  static constexpr std::size_t default_max_bytes = 1 << 20;
  // Full batches that may wait behind the running one before producers wait.
  static constexpr std::size_t batches_of_room = 2;

  explicit PageEventQueue(std::size_t max_events = default_max_events,
                          std::size_t max_bytes = default_max_bytes);

  // Any thread. True when the caller must wake the sending thread, which then
  // calls `take_batch`; false when a wake-up is already due or a running
  // batch's completion will pick the event up. Never waits.
  bool push(std::string entry);

  // Any thread but the sending one. Returns once the events waiting fill
  // less than `batches_of_room` batches, or when no batch has finished for
  // `patience` (a page that hangs costs memory then, not the producer's
  // progress: later calls return at once until a batch finishes), or after
  // `close`.
  void wait_for_room(std::chrono::milliseconds patience);

  // Lifts the bound for good and lets every waiting producer go: the page is
  // going and nothing takes batches any more.
  void close();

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
  // A batch in the making: "[" and its entries joined by ",", the closing
  // "]" added when it is taken.
  struct Pending {
    std::string text;
    std::size_t events = 0;
    std::size_t bytes = 0;  // of the entries alone, as the limit counts them
  };

  bool has_room() const;

  const std::size_t max_events_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Pending> waiting_;
  std::size_t waiting_events_ = 0;
  std::size_t waiting_bytes_ = 0;
  std::deque<std::size_t> running_;  // the sizes of the batches taken, oldest first
  std::uint64_t pushed_ = 0;
  std::uint64_t done_ = 0;
  bool wake_due_ = false;
  bool stalled_ = false;  // a producer gave up waiting; cleared by the next batch done
  bool closed_ = false;
};

}  // namespace velmoria::platform
