// Events into the page: entries, batch scripts, held answers and the pump both shells run.
#include "platform/page_event_delivery.hpp"

#include <cstddef>
#include <optional>
#include <utility>

namespace velmoria::platform {

std::string page_event_entry(std::string_view event, const nlohmann::ordered_json& payload) {
  // Both parts are JSON texts, so nothing in them can break out of the array.
  return "[" + nlohmann::json(std::string(event)).dump() + "," +
         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "]";
}

std::string page_batch_script(std::string_view batch) {
  // The batch as a string literal: a JSON string is one.
  return "window.__velmoria && window.__velmoria._dispatchBatch(" +
         nlohmann::json(std::string(batch))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ");void 0;";
}

bool HeldReplies::send_or_hold(PageEventQueue& events, std::uint64_t mark,
                               std::function<void()> send) {
  if (events.delivered(mark)) {
    send();
    return false;
  }
  held_.emplace_back(mark, std::move(send));
  return true;
}

void HeldReplies::send_delivered(PageEventQueue& events) {
  for (std::size_t index = 0; index < held_.size();) {
    if (!events.delivered(held_[index].first)) {
      ++index;
      continue;
    }
    // Out of the list before it runs, so a send that re-enters finds it whole.
    const std::function<void()> send = std::move(held_[index].second);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    send();
  }
}

void deliver_page_events(PageEventQueue& events, HeldReplies& held,
                         const std::function<bool()>& own_page,
                         const std::function<bool(const std::string& batch)>& start) {
  while (std::optional<std::string> batch = events.take_batch()) {
    if (!own_page() || !start(*batch)) {
      events.batch_done();
      continue;
    }
    break;  // the next batch goes when this one has run
  }
  held.send_delivered(events);
}

void PageEventPump::wait_for_room() {
  // The main thread sends the batches, so it must never wait for them.
  if (!target_.on_main_thread())
    events_.wait_for_room(producer_patience);
}

void PageEventPump::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::string entry = page_event_entry(event, payload);
  wait_for_room();
  if (events_.push(std::move(entry)))
    target_.post_to_main([this] { pump(); });
}

void PageEventPump::reply_after_events(std::function<void()> send) {
  // Events emitted before the answer reach the page before it: the answer
  // waits for them, and they keep going one batch at a time.
  const std::uint64_t events_before = events_.mark();
  target_.post_to_main([this, events_before, send = std::move(send)]() mutable {
    if (held_.send_or_hold(events_, events_before, std::move(send)))
      pump();
  });
}

void PageEventPump::batch_done() {
  events_.batch_done();
  pump();
}

void PageEventPump::pump() {
  deliver_page_events(
      events_, held_, [this] { return target_.shows_own_page(); },
      [this](const std::string& batch) { return target_.start_batch(batch); });
}

}  // namespace velmoria::platform
