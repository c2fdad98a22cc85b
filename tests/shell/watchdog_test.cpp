// Also built into the Windows test program and run under Wine.
// The watchdog's cycles and when they write a heartbeat record.
#include "shell/watchdog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::shell {
namespace {

using Answer = std::expected<bool, std::string>;

// The three answers a query can give. The error stands for a window that can no longer be asked;
// the tests below expect it to read as false.
const Answer yes = true;
const Answer no = false;
const Answer fails = std::unexpected(std::string("the window is gone"));

// A window whose three answers the test sets; every query is journaled.
class FakeWindow : public platform::WindowHandle {
 public:
  // Only a reference is kept, so the journal must outlive the window.
  explicit FakeWindow(std::vector<std::string>& journal) : journal_(journal) {}

  // The defaults describe a normal window, so a test sets only what differs from that.
  Answer visible = yes;
  Answer minimized = no;
  Answer focused = yes;

  Answer is_visible() override { return asked("is_visible", visible); }
  Answer is_minimized() override { return asked("is_minimized", minimized); }
  Answer is_focused() override { return asked("is_focused", focused); }
  // The watchdog has no business with this query. It is journaled too, so a call would show up
  // where the whole journal is compared.
  Answer is_maximized() override { return asked("is_maximized", fails); }
  // The changing operations succeed and leave their name in the journal, which is how a test can
  // tell that none of them was called.
  std::expected<void, std::string> maximize() override { return changed("maximize"); }
  std::expected<void, std::string> unmaximize() override { return changed("unmaximize"); }
  std::expected<void, std::string> minimize() override { return changed("minimize"); }
  std::expected<void, std::string> close() override { return changed("close"); }
  std::expected<void, std::string> present() override { return changed("present"); }
  std::expected<void, std::string> request_attention() override {
    return changed("request_attention");
  }
  bool has_screen_positions() override { return false; }
  std::expected<platform::ScreenPoint, std::string> pointer_position() override {
    return std::unexpected(std::string("no pointer"));
  }
  std::expected<bool, std::string> primary_button_down() override { return false; }
  std::expected<platform::ScreenPoint, std::string> position() override {
    return platform::ScreenPoint{};
  }
  std::expected<void, std::string> move_to(platform::ScreenPoint) override {
    return changed("move_to");
  }
  std::expected<void, std::string> begin_drag() override { return changed("begin_drag"); }

 private:
  // Journals before answering, so a query that fails still takes its place in the order.
  Answer asked(const char* query, const Answer& answer) {
    journal_.emplace_back(query);
    return answer;
  }
  std::expected<void, std::string> changed(const char* operation) {
    journal_.emplace_back(operation);
    return {};
  }
  std::vector<std::string>& journal_;
};

// Thrown by the fake sleep to end the otherwise endless loop.
struct StopWatchdog {};

class Watchdog : public ::testing::Test {
 protected:
  // Runs the loop for that many cycles; the sleep after the last one stops it.
  // Returns the records written.
  std::vector<std::string> run_cycles(int cycles) {
    std::vector<std::string> records;
    diagnostics::ProcessEffects effects;
    effects.log = [&](std::string_view message) {
      // Records go to both lists: the returned one holds records alone, the journal shows them
      // among the sleeps and queries.
      records.emplace_back(message);
      journal.emplace_back(message);
    };
    // The counter lives in the lambda, so each call of run_cycles starts at zero; changing it is
    // what needs mutable.
    effects.sleep = [&, sleeps = 0](std::chrono::milliseconds duration) mutable {
      journal.push_back("sleep " + std::to_string(duration.count()) + "ms");
      // The loop sleeps before it asks. With cycles = 2 the first two sleeps see 0 and 1 and
      // return, and the third sees 2 and throws, after two complete cycles.
      if (sleeps++ == cycles)
        throw StopWatchdog{};
    };
    // The loop has no other way out here, so run_watchdog must let the exception pass through.
    EXPECT_THROW(run_watchdog(window, effects), StopWatchdog);
    return records;
  }

  // Declared before the window, which holds a reference to it: members are built in this order and
  // destroyed in the reverse one.
  std::vector<std::string> journal;
  FakeWindow window{journal};
};

TEST_F(Watchdog, EachCycleSleepsThenAsksVisibleMinimizedFocusedAndChangesNothing) {
  run_cycles(2);
  // The last sleep is the one that throws, so no queries follow it. No record appears because two
  // cycles do not reach the fourth.
  EXPECT_EQ(journal, (std::vector<std::string>{"sleep 3000ms", "is_visible", "is_minimized",
                                               "is_focused", "sleep 3000ms", "is_visible",
                                               "is_minimized", "is_focused", "sleep 3000ms"}));
}

TEST_F(Watchdog, ANormalWindowIsRecordedEveryFourthCycleFirstAsNumberFourAtTwelveSeconds) {
  // Cycles 4 and 8 of the nine are recorded. The time is the cycle number times the 3 seconds of
  // sleep: 4 * 3 = 12 and 8 * 3 = 24.
  EXPECT_EQ(
      run_cycles(9),
      (std::vector<std::string>{
          "[Watchdog Heartbeat #4 (12s)] window: visible=true minimized=false focused=true",
          "[Watchdog Heartbeat #8 (24s)] window: visible=true minimized=false focused=true"}));
}

TEST_F(Watchdog, AMinimizedWindowIsRecordedEveryCycle) {
  window.minimized = yes;
  window.focused = no;
  // The fourth cycle meets both conditions, minimized and multiple of four, and still writes a
  // single record.
  EXPECT_EQ(
      run_cycles(4),
      (std::vector<std::string>{
          "[Watchdog Heartbeat #1 (3s)] window: visible=true minimized=true focused=false",
          "[Watchdog Heartbeat #2 (6s)] window: visible=true minimized=true focused=false",
          "[Watchdog Heartbeat #3 (9s)] window: visible=true minimized=true focused=false",
          "[Watchdog Heartbeat #4 (12s)] window: visible=true minimized=true focused=false"}));
}

TEST_F(Watchdog, AGoneWindowReadsAllFalseAndIsRecordedEveryCycle) {
  // No query reports a hidden window here. The failed visible query reads as false, and that alone
  // makes each cycle write a record.
  window.visible = fails;
  window.minimized = fails;
  window.focused = fails;
  EXPECT_EQ(
      run_cycles(2),
      (std::vector<std::string>{
          "[Watchdog Heartbeat #1 (3s)] window: visible=false minimized=false focused=false",
          "[Watchdog Heartbeat #2 (6s)] window: visible=false minimized=false focused=false"}));
}

TEST_F(Watchdog, OneCycleWritesWhenTheCountIsAMultipleOfFourOrTheWindowIsHiddenOrMinimized) {
  // The cycle number is handed in, so any count can be tried without running the loop. Lost focus
  // never causes a record by itself, as cycle 5 shows. A failed visible query does so in cycle 9,
  // whereas a failed minimized query in cycle 10 reads as false and causes none. The long run
  // needs 64-bit numbers for both the count and the seconds.
  const struct {
    const char* name;
    std::uint64_t counter;
    Answer visible, minimized, focused;
    // Empty when the cycle must write nothing.
    std::optional<std::string> record;
  } cases[] = {
      {"normal, not yet", 3, yes, no, yes, std::nullopt},
      {"normal, fourth", 4, yes, no, yes,
       "[Watchdog Heartbeat #4 (12s)] window: visible=true minimized=false focused=true"},
      {"focus lost alone", 5, yes, no, no, std::nullopt},
      {"focus lost on a fourth", 12, yes, no, no,
       "[Watchdog Heartbeat #12 (36s)] window: visible=true minimized=false focused=false"},
      {"hidden", 1, no, no, no,
       "[Watchdog Heartbeat #1 (3s)] window: visible=false minimized=false focused=false"},
      {"hidden and minimized", 7, no, yes, no,
       "[Watchdog Heartbeat #7 (21s)] window: visible=false minimized=true focused=false"},
      {"minimized", 2, yes, yes, no,
       "[Watchdog Heartbeat #2 (6s)] window: visible=true minimized=true focused=false"},
      {"visible query failed", 9, fails, no, yes,
       "[Watchdog Heartbeat #9 (27s)] window: visible=false minimized=false focused=true"},
      {"minimized query failed reads not minimized", 10, yes, fails, yes, std::nullopt},
      {"focused query failed", 16, yes, no, fails,
       "[Watchdog Heartbeat #16 (48s)] window: visible=true minimized=false focused=false"},
      {"long run", 1000000000000, yes, no, yes,
       "[Watchdog Heartbeat #1000000000000 (3000000000000s)] window: visible=true "
       "minimized=false focused=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.visible = c.visible;
    window.minimized = c.minimized;
    window.focused = c.focused;
    // The window's answers are replaced before this call, and heartbeat_cycle returns the record
    // instead of logging it.
    EXPECT_EQ(heartbeat_cycle(c.counter, window), c.record);
  }
}

TEST(WatchdogStart, RunsOnItsOwnThreadWhichKeepsTheWindowHandle) {
  std::vector<std::string> journal;
  // Thread bodies are only stored, so the test decides when one runs and runs it on its own
  // thread.
  std::vector<std::pair<std::string, std::function<void()>>> threads;
  diagnostics::ProcessEffects effects;
  effects.log = [&](std::string_view message) { journal.emplace_back(message); };
  // Throws at the second sleep, after one full cycle. The sleeps are not journaled here, so the
  // journal below holds only queries and records.
  effects.sleep = [&, sleeps = 0](std::chrono::milliseconds) mutable {
    if (sleeps++ == 1)
      throw StopWatchdog{};
  };
  effects.start_thread = [&](std::string name, std::function<void()> body) {
    threads.emplace_back(std::move(name), std::move(body));
  };
  auto window = std::make_shared<FakeWindow>(journal);
  // A hidden window is recorded in its first cycle; a normal one would write nothing before the
  // fourth.
  window->visible = no;

  start_watchdog(window, effects);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].first, "watchdog");
  // Starting must not query the window on the caller's thread.
  EXPECT_TRUE(journal.empty());

  // The caller lets go of its handle; the thread's copy must still answer.
  window.reset();
  // Had the body kept only a reference or a weak handle, the window would be gone by now.
  EXPECT_THROW(threads[0].second(), StopWatchdog);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "is_visible", "is_minimized", "is_focused",
                         "[Watchdog Heartbeat #1 (3s)] window: visible=false minimized=false "
                         "focused=true"}));
}

}  // namespace
}  // namespace velmoria::shell
