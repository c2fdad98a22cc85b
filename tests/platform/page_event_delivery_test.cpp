// Also built into the Windows test program and run under Wine.
// Events into the page: batches one at a time, answers after the events before them.
#include "platform/page_event_delivery.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmoria::platform {
namespace {

// A web view that records what reaches the page: the events of each batch it
// runs and each reply, in order. A batch runs when `finish` is called.
struct FakePage {
  PageEventQueue events{1};  // one event a batch, so each waits on the last
  HeldReplies held;
  std::vector<std::string> seen;
  bool own_page = true;
  bool starts = true;
  int running = 0;

  void emit(const std::string& name) { events.push(name + "();"); }
  void deliver() {
    deliver_page_events(
        events, held, [this] { return own_page; },
        [this](const std::string& batch) {
          if (!starts)
            return false;
          // The one entry of the batch's array.
          seen.push_back(batch.substr(1, batch.size() - 2));
          ++running;
          return true;
        });
  }
  void finish() {
    ASSERT_GT(running, 0);
    --running;
    events.batch_done();
    deliver();
  }
  void reply(const std::string& name) {
    if (held.send_or_hold(events, events.mark(), [this, name] { seen.push_back("reply " + name); }))
      deliver();
  }
};

TEST(PageEventDelivery, AReplyFollowsTheEventsBeforeItWhichStillGoOneBatchAtATime) {
  FakePage page;
  page.emit("a");
  page.emit("b");
  page.reply("x");  // after a and b
  page.emit("c");   // after the reply: not waited for
  page.reply("y");  // after c
  EXPECT_EQ(page.seen, (std::vector<std::string>{"a();"}));
  EXPECT_EQ(page.running, 1);

  page.finish();
  EXPECT_EQ(page.seen, (std::vector<std::string>{"a();", "b();"}));
  page.finish();
  // b has run: the next batch starts, then the reply it freed goes.
  EXPECT_EQ(page.seen, (std::vector<std::string>{"a();", "b();", "c();", "reply x"}));
  page.finish();
  EXPECT_EQ(page.seen, (std::vector<std::string>{"a();", "b();", "c();", "reply x", "reply y"}));
  EXPECT_EQ(page.running, 0);

  page.reply("z");  // nothing ahead of it: sent at once
  EXPECT_EQ(page.seen.back(), "reply z");
}

TEST(PageEventDelivery, BatchesThatCannotRunAreDroppedAndFreeTheRepliesBehindThem) {
  struct Case {
    const char* name;
    bool own_page, starts;
  };
  for (const Case& c :
       {Case{"another page shown", false, true}, Case{"the batch does not start", true, false}}) {
    SCOPED_TRACE(c.name);
    FakePage page;
    page.own_page = c.own_page;
    page.starts = c.starts;
    page.emit("a");
    page.emit("b");
    page.reply("x");
    // Every batch is dropped at once, so the reply is not held behind them.
    EXPECT_EQ(page.seen, (std::vector<std::string>{"reply x"}));
    EXPECT_EQ(page.running, 0);
    EXPECT_TRUE(page.events.delivered(page.events.mark()));

    // The page is back: events run again.
    page.own_page = page.starts = true;
    page.emit("c");
    page.deliver();
    EXPECT_EQ(page.seen, (std::vector<std::string>{"reply x", "c();"}));
  }
}

TEST(PageEventDelivery, ClearedRepliesAreNeverSent) {
  FakePage page;
  page.emit("a");
  page.reply("x");
  page.held.clear();  // the window goes
  page.finish();
  EXPECT_EQ(page.seen, (std::vector<std::string>{"a();"}));
}

// A shell's toolkit as the pump sees it: posted tasks wait for `run_tasks`,
// and a started batch runs until `finish`.
struct FakeToolkit : PageBatchTarget {
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> seen;
  bool own_page = true;
  std::thread::id main_thread = std::this_thread::get_id();
  PageEventPump pump{*this};

  bool post_to_main(std::function<void()> task) override {
    tasks.push_back(std::move(task));
    return true;
  }
  bool shows_own_page() const override { return own_page; }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread; }
  bool start_batch(const std::string& batch) override {
    seen.push_back(batch);
    return true;
  }
  void run_tasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.erase(tasks.begin());
      task();
    }
  }
  void answer(const std::string& name) {
    pump.reply_after_events([this, name] { seen.push_back("answer " + name); });
  }
};

TEST(PageEventPump, EventsGoInBatchesOneAtATimeAndAnAnswerFollowsTheEventsBeforeIt) {
  FakeToolkit shell;
  shell.pump.emit("a", 1);
  shell.pump.emit("b", 2);
  EXPECT_EQ(shell.tasks.size(), 1u);  // one wake-up for both
  shell.run_tasks();
  EXPECT_EQ(shell.seen, (std::vector<std::string>{R"([["a",1],["b",2]])"}));

  shell.pump.emit("c", 3);  // waits for the running batch
  shell.answer("x");        // waits for c
  shell.run_tasks();
  EXPECT_EQ(shell.seen.size(), 1u);
  shell.pump.batch_done();
  EXPECT_EQ(shell.seen, (std::vector<std::string>{R"([["a",1],["b",2]])", R"([["c",3]])"}));
  shell.pump.batch_done();
  EXPECT_EQ(shell.seen.back(), "answer x");

  shell.answer("y");  // nothing before it is still on its way
  shell.run_tasks();
  EXPECT_EQ(shell.seen.back(), "answer y");
  EXPECT_TRUE(shell.tasks.empty());
}

TEST(PageEventPump, EventsForAnotherPageAreDroppedAndHeldAnswersCanBeCleared) {
  FakeToolkit shell;
  shell.own_page = false;
  shell.pump.emit("a", 1);
  shell.answer("x");
  shell.run_tasks();
  EXPECT_EQ(shell.seen, (std::vector<std::string>{"answer x"}));  // no batch, and the answer goes

  shell.own_page = true;
  shell.pump.emit("b", 2);
  shell.answer("y");
  shell.run_tasks();
  shell.pump.clear_held();  // the window is going
  shell.pump.batch_done();
  EXPECT_EQ(shell.seen, (std::vector<std::string>{"answer x", R"([["b",2]])"}));
}

TEST(PageEventPump, AnotherThreadWaitsWhileBatchesPileUpTheMainThreadNever) {
  FakeToolkit shell;
  const std::string line(PageEventQueue::default_max_bytes / 4, 'x');
  // The main thread fills the room and more, without waiting.
  for (std::size_t i = 0; i < 4 * PageEventQueue::batches_of_room + 1; ++i)
    shell.pump.emit("build-log", line);
  std::atomic<bool> emitted{false};
  std::thread producer([&] {
    shell.pump.emit("build-log", "late");
    emitted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(emitted);
  shell.run_tasks();  // the first batch goes: room again
  producer.join();
  EXPECT_TRUE(emitted);
  // Every event arrives, the late one last.
  std::size_t batches = 1;
  for (; batches < 20 && !shell.seen.back().ends_with(R"(["build-log","late"]])"); ++batches)
    shell.pump.batch_done();
  EXPECT_EQ(batches, 3u);
}

TEST(PageEventEntry, NamesAndPayloadsStayJsonTextsInsideTheEntry) {
  struct Case {
    const char* name;
    std::string event;
    nlohmann::ordered_json payload;
    std::string entry;
  };
  for (const Case& c : {
           Case{"keys keep their order",
                "build-log",
                {{"z", 1}, {"a", "x"}},
                R"(["build-log",{"z":1,"a":"x"}])"},
           Case{"quotes and a closing bracket cannot end it",
                "a\"]); evil(\"",
                {{"line", "\"]); evil(); //"}},
                R"(["a\"]); evil(\"",{"line":"\"]); evil(); //"}])"},
           Case{"text that is not UTF-8 is replaced",
                "build-log",
                {{"line", "caf\xE9"}},
                "[\"build-log\",{\"line\":\"caf\xEF\xBF\xBD\"}]"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page_event_entry(c.event, c.payload), c.entry);
    // And it reads back as one pair with the event's name.
    const auto parsed = nlohmann::ordered_json::parse(c.entry);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], c.event);
  }
}

TEST(PageBatchScript, TheBatchReachesThePageAsOneStringWhateverItHolds) {
  const std::string prefix = "window.__velmoria && window.__velmoria._dispatchBatch(";
  const std::string suffix = ");void 0;";
  struct Case {
    const char* name;
    std::string batch;
    std::string received;
  };
  for (const Case& c : {
           Case{"plain", R"([["build-log","plain"]])", R"([["build-log","plain"]])"},
           Case{"quotes cannot end the string or the call", R"([["a\"); evil(\"",""]])",
                R"([["a\"); evil(\"",""]])"},
           Case{"backslashes and line breaks", "[\"back\\\\slash\nnew\rline\"]",
                "[\"back\\\\slash\nnew\rline\"]"},
           Case{"line separators", "[\"\xE2\x80\xA8 \xE2\x80\xA9\"]",
                "[\"\xE2\x80\xA8 \xE2\x80\xA9\"]"},
           Case{"text that is not UTF-8 is replaced", "[\"caf\xE9\"]", "[\"caf\xEF\xBF\xBD\"]"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string script = page_batch_script(c.batch);
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(suffix)) << script;
    const std::string literal =
        script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
    // A JSON string is a script's string literal: the page gets the batch back.
    EXPECT_EQ(nlohmann::json::parse(literal), c.received);
    EXPECT_EQ(literal.find_first_of("\n\r"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmoria::platform
