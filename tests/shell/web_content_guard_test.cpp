// Also built into the Windows test program and run under Wine.
// The records of refused content and drops, and what reaches the page.
#include "shell/web_content_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_event_sink.hpp"

namespace velmoria::shell {
namespace {

using platform::DroppedItems;
using platform::RefusedContent;
using platform::RefusedKind;

// Only fills in the pure virtual functions. The tests call the handlers held by the base class,
// which need no engine behind them.
class HostWithoutEngine : public platform::WebViewHost {
 public:
  std::optional<std::string> browser_version() override { return std::nullopt; }
  std::expected<void, std::string> reload() override { return {}; }
  void make_visible() override {}
  bool reports_browser_process_exits() const override { return false; }
};

// The handlers are installed in the constructor's body, when all members exist, including the log
// declared last. The lambda captures this, so it must not be called after the fixture is gone.
struct Guarded : ::testing::Test {
  Guarded() {
    install_web_content_handlers(host, events,
                                 [this](std::string_view record) { log.emplace_back(record); });
  }
  HostWithoutEngine host;
  std::shared_ptr<testing::RecordingEventSink> events =
      std::make_shared<testing::RecordingEventSink>();
  std::vector<std::string> log;
};

TEST_F(Guarded, EveryRefusalIsRecordedWithItsAddress) {
  const struct {
    RefusedContent refused;
    const char* record;
  } cases[] = {
      {{RefusedKind::navigation, "http://127.0.0.1:8000/x.html"},
       "[WEB_CONTENT] Refused navigation to http://127.0.0.1:8000/x.html"},
      {{RefusedKind::new_window, "https://example.org/"},
       "[WEB_CONTENT] Refused a new window for https://example.org/"},
      {{RefusedKind::page_call, "about:blank"},
       "[WEB_CONTENT] Refused a command call from about:blank"},
      {{RefusedKind::page_call, ""}, "[WEB_CONTENT] Refused a command call from "},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the comparison also shows that one refusal writes exactly one record.
    log.clear();
    host.on_refused(c.refused);
    EXPECT_EQ(log, std::vector<std::string>{c.record});
  }
  // Refusals are only logged; the page hears nothing of them.
  EXPECT_TRUE(events->events().empty());
}

TEST_F(Guarded, AHugeAddressIsShortenedInTheRecord) {
  // The prefix has 15 characters, which makes 100015 in all. The record keeps the first 300 and
  // states the full length, so a huge address cannot flood the log.
  const std::string url = "data:text/html," + std::string(100000, 'a');
  host.on_refused({RefusedKind::navigation, url});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[WEB_CONTENT] Refused navigation to " + url.substr(0, 300) +
                        "... (100015 characters)");
}

TEST_F(Guarded, DroppedFilesReachThePageAndEverythingDroppedIsRecorded) {
  host.on_dropped(DroppedItems{{"/home/me/My Game.iso", "/tmp/a\nb.iso"}, {"https://x.example/"}});
  // The line break inside the second name is written as backslash and n, which keeps the record on
  // one line. The event below carries the name with the real line break, as the page needs the
  // true path.
  EXPECT_EQ(log,
            std::vector<std::string>{
                "[DROP] Dropped on the window: files [\"/home/me/My Game.iso\",\"/tmp/a\\nb.iso\"],"
                " ignored [\"https://x.example/\"]"});
  EXPECT_EQ(events->events(),
            (std::vector<testing::RecordingEventSink::Event>{
                {"files-dropped",
                 nlohmann::ordered_json::array({"/home/me/My Game.iso", "/tmp/a\nb.iso"})}}));
}

TEST_F(Guarded, ADropWithoutALocalFileSendsNothingToThePage) {
  // Without a file the event is left out altogether instead of being sent with an empty list; the
  // record is still written.
  host.on_dropped(DroppedItems{{}, {"http://127.0.0.1/foreign.html", "some text"}});
  EXPECT_EQ(log, std::vector<std::string>{"[DROP] Dropped on the window: files [], ignored "
                                          "[\"http://127.0.0.1/foreign.html\",\"some text\"]"});
  EXPECT_TRUE(events->events().empty());
}

}  // namespace
}  // namespace velmoria::shell
