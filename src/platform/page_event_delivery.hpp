// Delivery of native events to the page: the batch pump both shells run, and its parts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/event_sink.hpp"
#include "platform/page_event_queue.hpp"

namespace velmoria::platform {

// One native event as the page's batch dispatcher takes it: the JSON array
// [name, payload]. Text that is not UTF-8 in the payload is replaced, not
// refused.
std::string page_event_entry(std::string_view event, const nlohmann::ordered_json& payload);

// A script that hands `batch` (a batch's JSON text) to the page, for a shell
// that can run script text only; the call's value is not sent back. A shell
// that can pass arguments to a function passes the text itself instead.
std::string page_batch_script(std::string_view batch);

// Main thread. Replies to page calls that must not overtake the events
// emitted before them: each waits for its queue mark, in the order held.
class HeldReplies {
 public:
  // Sends `send` now when the events before `mark` have all run in the page
  // and returns false; holds it otherwise and returns true, after which the
  // caller sends the batches it waits for.
  bool send_or_hold(PageEventQueue& events, std::uint64_t mark, std::function<void()> send);

  // Sends the held replies whose events have all run.
  void send_delivered(PageEventQueue& events);

  // Drops every held reply unsent (the window is going).
  void clear() { held_.clear(); }

 private:
  std::vector<std::pair<std::uint64_t, std::function<void()>>> held_;
};

// Main thread. Starts the next batch when none is running, then sends the
// replies it frees. `own_page` says whether the web view shows the launcher's
// page: native events are for it alone, and a batch for another is dropped.
// `start` hands a batch's JSON text to the page and returns false when it could not start
// (dropped like one that failed); when a started batch has run, the shell
// calls `events.batch_done()` and this again.
void deliver_page_events(PageEventQueue& events, HeldReplies& held,
                         const std::function<bool()>& own_page,
                         const std::function<bool(const std::string& batch)>& start);

// The toolkit's side of the pump: how a batch reaches its page.
class PageBatchTarget {
 public:
  virtual ~PageBatchTarget() = default;
  // Any thread. Runs `task` on the main loop later, keeping the pump's owner
  // alive until it has run; false when nothing runs tasks any more.
  virtual bool post_to_main(std::function<void()> task) = 0;
  // Any thread. Whether it is the main thread, which sends the batches.
  virtual bool on_main_thread() const = 0;
  // Main thread. Whether the web view shows the launcher's own page.
  virtual bool shows_own_page() const = 0;
  // Main thread. Hands a batch's JSON text to the page; false when it could
  // not start. When a started batch has run, or failed, the toolkit calls
  // `PageEventPump::batch_done`.
  virtual bool start_batch(const std::string& batch) = 0;
};

// The event batch pump of a shell: events emitted from any thread reach the
// page in batches, one running at a time, and an answer to a page call
// reaches it after every event emitted before the answer. A thread other than
// the main one that emits while a few batches wait already waits for the page
// to take them (`PageEventQueue::wait_for_room`), at most `producer_patience`
// while the page takes none.
class PageEventPump : public EventSink {
 public:
  explicit PageEventPump(PageBatchTarget& target) : target_(target) {}
  PageEventPump(const PageEventPump&) = delete;
  PageEventPump& operator=(const PageEventPump&) = delete;

  static constexpr std::chrono::milliseconds producer_patience{1000};

  // Any thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  // Any thread; returns at once on the main thread, which never waits.
  void wait_for_room() override;
  // Any thread. Runs `send` (which hands the page an answer) on the main
  // thread once the events emitted before this call have run in the page.
  void reply_after_events(std::function<void()> send);
  // Main thread: a batch `start_batch` started has run or failed.
  void batch_done();
  // Main thread: the window is going; held answers are dropped unsent, and
  // no producer waits for the page any more.
  void clear_held() {
    held_.clear();
    close();
  }
  // Any thread: nothing takes batches any more; no producer waits for them.
  void close() { events_.close(); }

 private:
  void pump();

  PageBatchTarget& target_;
  PageEventQueue events_;
  HeldReplies held_;
};

}  // namespace velmoria::platform
