// The build session: its state, its window of lines, the refusals while a build runs.
#include "build/build_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build/build_log.hpp"
#include "build/build_pipeline.hpp"
#include "build/script_runner.hpp"
#include "support/recording_event_sink.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using nlohmann::ordered_json;
using testing::read_text;
using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;

// A fixed start time with single digits in month, day, hour-independent minute and second, so that
// the zeros padded into the log names show.
const platform::LocalTime started{2027, 1, 2, 14, 5, 9};

// Builds the payload as the pipeline would: stage 1 is the extraction and names its folder, any
// other number is treated as the unpacking and names none.
ordered_json stage(std::uint32_t number, std::uint32_t total, const std::string& description) {
  const bool extract = number == 1;
  return build_progress_json({number, total, description, extract ? extract_step : unpack_step,
                              extract ? std::optional<std::string>("game-data") : std::nullopt});
}

// Follows one session from idle through a whole build and back. The steps build on each other,
// since each event passed changes what the next snapshot must show.
TEST(BuildSession, KeepsTheRunningBuildAsItStandsAndForwardsEveryEvent) {
  BuildSession session;
  RecordingEventSink page;
  // An idle session shows this one key and nothing left over from a build; the same text is
  // expected again after the cancel.
  EXPECT_EQ(session.snapshot(), ordered_json::parse(R"({"running":false})"));
  auto cancellation = std::make_shared<BuildCancellation>();
  ASSERT_TRUE(session.begin(cancellation, std::nullopt));
  EXPECT_FALSE(session.begin(std::make_shared<BuildCancellation>(), std::nullopt))
      << "one build per installation";
  EXPECT_EQ(session.snapshot()["percent"], 5) << "not at its first stage yet";

  session.pass(page, build_stage_event, stage(1, 2, "Extracting ISO files to game-data..."));
  for (std::size_t i = 0; i < session_line_window + 3; ++i)
    session.pass(page, build_log_event, "line " + std::to_string(i));
  session.pass(page, build_stage_progress_event, {{"stage", 1}, {"percent", 48}});

  auto snapshot = session.snapshot();
  EXPECT_EQ(snapshot["running"], true);
  EXPECT_EQ(snapshot["stage"], 1);
  EXPECT_EQ(snapshot["total"], 2);
  EXPECT_EQ(snapshot["description"], "Extracting ISO files to game-data...");
  EXPECT_EQ(snapshot["step"], "extract");
  EXPECT_EQ(snapshot["folder"], "game-data");
  EXPECT_EQ(snapshot["percent"], 48);
  EXPECT_GE(snapshot["stageElapsedMs"].get<long long>(), 0);
  EXPECT_EQ(snapshot["cancelling"], false);
  ASSERT_EQ(snapshot["lines"].size(), session_line_window) << "only the newest lines";
  EXPECT_EQ(snapshot["lines"].front(), "line 3");
  EXPECT_EQ(snapshot["lines"].back(), "line " + std::to_string(session_line_window + 2));
  // The window's lines plus the three extra ones, one stage event and one progress event: dropping
  // old lines from the session must not hold anything back from the page.
  EXPECT_EQ(page.events().size(), session_line_window + 5) << "the page gets every event";

  // A new stage replaces the old one completely: the percentage jumps from 48 to 67, and the
  // extraction's folder has to vanish instead of lingering.
  session.pass(page, build_stage_event, stage(2, 2, "Unpacking default.xex executable..."));
  EXPECT_EQ(session.snapshot()["percent"], 67);
  EXPECT_EQ(session.snapshot()["step"], "unpack");
  EXPECT_FALSE(session.snapshot().contains("folder")) << "the next stage names no folder";

  // Cancelling only asks the build to stop. The session remains running, marked as cancelling,
  // until the build's own final event arrives.
  EXPECT_TRUE(session.cancel());
  EXPECT_TRUE(cancellation->cancelled());
  EXPECT_EQ(session.snapshot()["cancelling"], true);

  // This event is what ends the session, and it is still forwarded to the page.
  session.pass(page, build_cancelled_event, nullptr);
  EXPECT_EQ(session.snapshot(), ordered_json::parse(R"({"running":false})"));
  EXPECT_FALSE(session.cancel()) << "nothing left to cancel";
  EXPECT_EQ(page.events().back(), (RecordingEventSink::Event{"build-cancelled", nullptr}));
  EXPECT_TRUE(session.begin(nullptr, std::nullopt)) << "a new build may start";
}

// A page that is behind: a producer's wait for room holds until it is let go.
class PageBehind : public platform::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  // Announces the waiting before blocking, so the test knows when the producer is held. Both
  // directions share one condition variable, each with its own flag, so a notification meant for
  // the other side only causes another look at the flag.
  void wait_for_room() override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return let_go_; });
  }
  // Bounded, so that a session that never asks for room fails the test instead of hanging it.
  bool await_waiting() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_; });
  }
  // The flag stays set, so any later wait for room returns at once.
  void let_go() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  // Guards both flags, which the producer's thread and the test's thread use.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool let_go_ = false;
};

// If the session kept its lock while waiting for the page, the snapshot below would block for
// good, because only this thread can release the page.
TEST(BuildSession, AProducerWaitsForThePageWithoutHoldingTheSession) {
  BuildSession session;
  ASSERT_TRUE(session.begin(std::make_shared<BuildCancellation>(), std::nullopt));
  PageBehind page;
  std::thread reader([&] { session.pass(page, build_log_event, "a line"); });
  // FAIL returns from the test, and destroying a thread that has not been joined would terminate
  // the whole program, so the reader is released and joined first.
  if (!page.await_waiting()) {
    page.let_go();
    reader.join();
    FAIL() << "the session never asked the page for room before its emit";
  }
  // The main thread answers from the session while the reader waits for the
  // page, which the main thread itself must go on feeding.
  EXPECT_EQ(session.snapshot()["running"], true);
  EXPECT_TRUE(session.running());
  page.let_go();
  reader.join();
  // Read after the join, when the pass has finished and the line must have been kept.
  EXPECT_EQ(session.snapshot()["lines"], ordered_json::array({"a line"}));
}

// Sessions belong to installations, not to spellings of a path: the root and "scripts/.." below it
// must lead to the same object, or a build started under one spelling would not stop a launch
// under the other.
TEST(BuildSession, TheLaunchIsRefusedOnlyWhileTheInstallationBuilds) {
  TempDir root;
  BuildSession& session = build_session_for(root.path());
  EXPECT_EQ(&session, &build_session_for(root / "scripts" / ".."));
  EXPECT_TRUE(refuse_launch_while_building(root.path()).has_value());
  ASSERT_TRUE(session.begin(nullptr, std::nullopt));
  EXPECT_EQ(refuse_launch_while_building(root.path()),
            std::unexpected(std::string(launch_during_build_text)));
  TempDir other;
  EXPECT_TRUE(refuse_launch_while_building(other.path()).has_value()) << "another installation";
  // Ends the session directly, without a final event from a build.
  session.end();
  EXPECT_TRUE(refuse_launch_while_building(root.path()).has_value());
}

// Each outcome gets its own session and log file, but the same lines, so only the last line of the
// file may differ.
TEST(BuildLog, HoldsTheConsoleLinesAsPlainTextAndEndsWithTheOutcome) {
  TempDir root;
  struct Case {
    const char* name;
    std::string event;
    ordered_json payload;
    std::string last_line;
  };
  const std::vector<Case> cases = {
      {"completed", "build-complete", true, "Build Pipeline Completed Successfully!"},
      {"failed", "build-error", "Extraction failed: no disc", "Error: Extraction failed: no disc"},
      {"cancelled", "build-cancelled", nullptr, "Build cancelled by the user."},
  };
  unsigned second = 0;
  for (const auto& c : cases) {
    BuildSession session;
    RecordingEventSink page;
    // The second counts up from 0 to give each case a different file name in the shared root.
    auto log = BuildLog::start(root.path(), {2027, 1, 2, 14, 5, static_cast<int>(second++)});
    ASSERT_TRUE(log) << log.error();
    // Fetched now because the log is moved into the session on the next line.
    const auto path = log->path();
    ASSERT_TRUE(session.begin(nullptr, std::move(*log)));
    // Leaves no line in the file: the expected text starts with the heading that follows as a log
    // event.
    session.pass(page, build_stage_event, stage(1, 2, "Extracting ISO files to game-data..."));
    session.pass(page, build_log_event, "=== STAGE 1/2: EXTRACTING ISO ===");
    // The colour codes must go while the UTF-8 letters beside them stay byte for byte.
    session.pass(page, build_log_event, "\x1b[32mgreen\x1b[0m text, \xc3\xa9t\xc3\xa9");
    // Carriage returns redraw a line on a console, so only the last text counts: "10%", "50%" and
    // "100%" leave "[stderr] 100%", with the stream's prefix kept.
    session.pass(page, build_log_event, "[stderr] 10%\r50%\r100%");
    session.pass(page, build_log_event, "");
    session.pass(page, c.event, c.payload);
    // The final event has closed the record, so this line must be missing from the file, though
    // the page still gets it.
    session.pass(page, build_log_event, "after the end");
    EXPECT_EQ(read_text(path),
              "=== STAGE 1/2: EXTRACTING ISO ===\n"
              "green text, \xc3\xa9t\xc3\xa9\n"
              "[stderr] 100%\n"
              "\n" +
                  c.last_line + "\n")
        << c.name;
    EXPECT_EQ(page.events().back().payload, "after the end") << "still forwarded";
  }
}

// Every part of the date is padded to a fixed width, so sorting the names as text sorts them by
// time. The name without a number comes before "_2", because a dot sorts before an underscore.
TEST(BuildLog, NamesSortInTheOrderTheBuildsStartedAndOnlyTheNewestTenStay) {
  EXPECT_EQ(build_log_name(started), "build-2027-01-02_14-05-09.log");
  EXPECT_EQ(build_log_name(started, 2), "build-2027-01-02_14-05-09_2.log");

  TempDir root;
  const auto folder = root / "private" / "logs";
  // Twelve old logs and the two started below make fourteen. Ten stay, so the logs of 1 to 4
  // December go and the one of the 5th becomes the oldest.
  for (int day = 1; day <= 12; ++day)
    write_text(folder / build_log_name({2026, 12, day, 9, 0, 0}), "old\n");
  // Neither counted among the ten nor deleted, since its name is not that of a build log.
  write_text(folder / "notes.txt", "not a build log\n");

  // Both start in the same second, so the second has to take a numbered name to keep the first
  // one's content.
  auto first = BuildLog::start(root.path(), started);
  auto second = BuildLog::start(root.path(), started);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path().filename(), "build-2027-01-02_14-05-09.log");
  EXPECT_EQ(second->path().filename(), "build-2027-01-02_14-05-09_2.log") << "never written over";

  const auto logs = build_logs_in(folder);
  ASSERT_EQ(logs.size(), kept_build_logs);
  EXPECT_EQ(logs.front().filename(), build_log_name({2026, 12, 5, 9, 0, 0}));
  EXPECT_EQ(logs.back(), second->path());
  EXPECT_EQ(newest_build_log(root.path()), second->path());
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}

// The buttons' opener, recorded instead of starting a program.
struct RecordingOpener {
  std::vector<std::filesystem::path> opened;
  std::string failure;
  // The returned function refers to this object, which must therefore outlive it. The path is
  // recorded even when a failure is set, and an empty failure text means success.
  PathOpener opener() {
    return [this](const std::filesystem::path& path) -> std::expected<void, std::string> {
      opened.push_back(path);
      if (!failure.empty())
        return std::unexpected(failure);
      return {};
    };
  }
};

// First with nothing there, then with both targets present, then with an opener that fails. In the
// first part the opener must not be called at all.
TEST(BuildLog, OpenLogOpensTheNewestAndOpenFolderTheGameDataFolder) {
  TempDir root;
  RecordingOpener opener;
  EXPECT_EQ(open_newest_build_log(root.path(), opener.opener()),
            std::unexpected(std::string("No build log has been written yet.")));
  // Without a settings file the folder is the default one below the root.
  const auto data = (root / "game-data").lexically_normal();
  EXPECT_EQ(open_game_data_folder(root.path(), opener.opener()),
            std::unexpected("The game data folder does not exist yet: " + data.string()));
  EXPECT_TRUE(opener.opened.empty());

  // Two logs, written oldest first, so the expected path shows that the later start time wins.
  write_text(root / "private" / "logs" / build_log_name({2026, 12, 1, 9, 0, 0}), "old\n");
  write_text(root / "private" / "logs" / build_log_name(started), "new\n");
  std::filesystem::create_directories(data);
  EXPECT_TRUE(open_newest_build_log(root.path(), opener.opener()).has_value());
  EXPECT_TRUE(open_game_data_folder(root.path(), opener.opener()).has_value());
  EXPECT_EQ(opener.opened, (std::vector<std::filesystem::path>{
                               root / "private" / "logs" / build_log_name(started), data}));

  // The folder the settings name, as the build would fill it.
  write_text(root / "private" / "launcher-usa.json", R"({"GameDataRoot":"  data/game "})");
  // The blanks around the setting are trimmed as for a build, so the button opens the folder that
  // a build would fill.
  std::filesystem::create_directories(root / "data" / "game");
  // The opener's own reason has to appear at the end of the message, behind the path.
  opener.failure = "no program for folders";
  EXPECT_EQ(open_game_data_folder(root.path(), opener.opener()),
            std::unexpected("Could not open " + (root / "data" / "game").string() +
                            ": no program for folders"));
}

}  // namespace
}  // namespace velmoria::build
