// Also built into the Windows test program and run under Wine.
// The page's event queue: batches, limits, marks and many producers.
#include "platform/page_event_queue.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velmoria::platform {
namespace {

// Builds the expected text of a batch: the entries a(); and b(); become [a();,b();], and no
// entries become [].
std::string batch_of(std::initializer_list<const char*> entries) {
  std::string batch = "[";
  const char* separator = "";
  for (const char* entry : entries) {
    batch += std::string(separator) + entry;
    separator = ",";
  }
  return batch + "]";
}

TEST(PageEventQueue, OneBatchRunsAtATimeAndLaterEventsGoTogetherInOrder) {
  PageEventQueue queue;
  EXPECT_TRUE(queue.push("a();"));   // wakes the sender
  EXPECT_FALSE(queue.push("b();"));  // the wake-up is already due
  EXPECT_EQ(queue.take_batch(), batch_of({"a();", "b();"}));

  EXPECT_FALSE(queue.push("c();"));  // the running batch's completion picks it up
  EXPECT_FALSE(queue.push("d();"));
  EXPECT_EQ(queue.take_batch(), std::nullopt);
  queue.batch_done();
  EXPECT_EQ(queue.take_batch(), batch_of({"c();", "d();"}));
  queue.batch_done();

  EXPECT_EQ(queue.take_batch(), std::nullopt);
  EXPECT_TRUE(queue.push("e();"));  // idle again: wakes the sender
}

TEST(PageEventQueue, ForceSendsWaitingEventsAheadOfAReplyWhileABatchRuns) {
  PageEventQueue queue;
  queue.push("a();");
  ASSERT_TRUE(queue.take_batch());
  queue.push("b();");
  // A forced take goes ahead although a batch is running, but it still gives nullopt when nothing
  // waits.
  EXPECT_EQ(queue.take_batch(true), batch_of({"b();"}));
  EXPECT_EQ(queue.take_batch(true), std::nullopt);

  // Two batches run; a new one goes only when both are done.
  queue.push("c();");
  queue.batch_done();
  EXPECT_EQ(queue.take_batch(), std::nullopt);
  queue.batch_done();
  EXPECT_EQ(queue.take_batch(), batch_of({"c();"}));
}

TEST(PageEventQueue, AMarkIsDeliveredOnceEveryEventPushedBeforeItHasRun) {
  // With two events a batch, the mark set after c falls inside the second batch, so it counts as
  // delivered only when c and d have both run.
  PageEventQueue queue(2);
  EXPECT_TRUE(queue.delivered(queue.mark()));  // nothing ahead of it
  queue.push("a();");
  queue.push("b();");
  queue.push("c();");
  const auto before_reply = queue.mark();
  queue.push("d();");  // after the reply: not waited for
  EXPECT_FALSE(queue.delivered(before_reply));
  EXPECT_EQ(queue.take_batch(), batch_of({"a();", "b();"}));
  queue.batch_done();
  EXPECT_FALSE(queue.delivered(before_reply));  // c() is still waiting
  EXPECT_EQ(queue.take_batch(), batch_of({"c();", "d();"}));
  EXPECT_FALSE(queue.delivered(before_reply));  // taken, not yet run
  queue.batch_done();
  EXPECT_TRUE(queue.delivered(before_reply));
  EXPECT_TRUE(queue.delivered(queue.mark()));
  queue.batch_done();  // a stray completion changes nothing
  EXPECT_TRUE(queue.delivered(queue.mark()));
}

TEST(PageEventQueue, BatchesAreLimitedByCountAndSize) {
  struct Case {
    std::size_t max_events, max_bytes;
    std::vector<std::string> pushed;
    std::vector<std::string> batches;
  };
  const std::string big(40, 'x');
  // The rows with a limit of 6 bytes expect two entries of three bytes each in a batch, so
  // brackets and commas do not count towards the limit.
  const std::vector<Case> cases = {
      {2, 1000, {"[1]", "[2]", "[3]", "[4]", "[5]"}, {"[1],[2]", "[3],[4]", "[5]"}},
      {0, 1000, {"[1]", "[2]"}, {"[1]", "[2]"}},  // at least one per batch
      {10, 6, {"[1]", "[2]", "[3]", "[4]"}, {"[1],[2]", "[3],[4]"}},
      {10, 10, {big, "[1]", big}, {big, "[1]", big}},  // oversized goes alone
  };
  for (const Case& test : cases) {
    PageEventQueue queue(test.max_events, test.max_bytes);
    for (const std::string& statement : test.pushed)
      queue.push(statement);
    std::vector<std::string> batches;
    while (std::optional<std::string> batch = queue.take_batch()) {
      EXPECT_TRUE(batch->starts_with('[') && batch->ends_with(']')) << *batch;
      batches.push_back(batch->substr(1, batch->size() - 2));
      // Without this the next take would give nullopt and the loop would end after one batch.
      queue.batch_done();
    }
    EXPECT_EQ(batches, test.batches) << test.max_events << "/" << test.max_bytes;
  }
}

TEST(PageEventQueue, EventsFromManyThreadsAllArriveEachThreadInOrder) {
  // Seven events a batch spread the 2000 events over at least 286 batches, so order is also
  // checked across batch borders.
  PageEventQueue queue(7);
  constexpr int threads = 4, per_thread = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < threads; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < per_thread; ++i)
        queue.push("[" + std::to_string(t) + "," + std::to_string(i) + "]");
    });
  }
  for (std::thread& producer : producers)
    producer.join();
  // Holds the number expected next from each thread. A lost, repeated or swapped entry breaks the
  // match, while entries of different threads may mix freely.
  std::vector<int> next(threads, 0);
  while (std::optional<std::string> batch = queue.take_batch()) {
    // A batch is the JSON array of its entries.
    for (const auto& entry : nlohmann::json::parse(*batch)) {
      const int t = entry[0];
      EXPECT_EQ(entry[1], next[t]++);
    }
    queue.batch_done();
  }
  EXPECT_EQ(next, std::vector<int>(threads, per_thread));
}

// A producer that waits for room, on its own thread; `done` once it may go on.
struct WaitingProducer {
  WaitingProducer(PageEventQueue& queue, std::chrono::milliseconds patience)
      : thread([this, &queue, patience] {
          queue.wait_for_room(patience);
          done = true;
        }) {}
  ~WaitingProducer() { thread.join(); }
  bool still_waiting() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !done;
  }
  std::atomic<bool> done{false};
  std::thread thread;
};

TEST(PageEventQueue, ProducersWaitWhileBatchesPileUpUntilOneIsTakenOrTheQueueCloses) {
  constexpr auto forever = std::chrono::hours(1);
  for (const bool by_closing : {false, true}) {
    SCOPED_TRACE(by_closing ? "closed" : "taken");
    PageEventQueue queue(2);
    for (int i = 0; i < 2 * static_cast<int>(PageEventQueue::batches_of_room) - 1; ++i)
      queue.push("[" + std::to_string(i) + "]");
    queue.wait_for_room(forever);  // one short of the bound: returns at once
    queue.push("[last]");
    {
      WaitingProducer producer(queue, forever);
      EXPECT_TRUE(producer.still_waiting());
      if (by_closing)
        queue.close();
      else
        EXPECT_EQ(queue.take_batch(), "[[0],[1]]");
    }
    if (by_closing)
      queue.wait_for_room(forever);  // closed for good
  }
}

TEST(PageEventQueue, APageThatTakesNothingHoldsAProducerUpOnceUntilABatchIsDone) {
  PageEventQueue queue(1);
  queue.push("[0]");
  ASSERT_TRUE(queue.take_batch());  // runs, and never finishes for now
  for (std::size_t i = 0; i < PageEventQueue::batches_of_room; ++i)
    queue.push("[1]");
  queue.wait_for_room(std::chrono::milliseconds(10));  // gives up
  // Stalled: later producers go at once, until the page finishes a batch.
  queue.wait_for_room(std::chrono::hours(1));
  queue.batch_done();
  WaitingProducer producer(queue, std::chrono::hours(1));
  EXPECT_TRUE(producer.still_waiting());
  EXPECT_TRUE(queue.take_batch());
}

}  // namespace
}  // namespace velmoria::platform
