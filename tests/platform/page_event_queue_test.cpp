// Also built into the Windows test program and run under Wine.
// The page's event queue: batches, limits, marks and many producers.
#include "platform/page_event_queue.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

namespace velmoria::platform {
namespace {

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
      queue.batch_done();
    }
    EXPECT_EQ(batches, test.batches) << test.max_events << "/" << test.max_bytes;
  }
}

TEST(PageEventQueue, EventsFromManyThreadsAllArriveEachThreadInOrder) {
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

}  // namespace
}  // namespace velmoria::platform
