// Accepting builds: the ISO check, the target folder, one build per folder.
#include "build/start_game_build.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "build/build_test_support.hpp"
#include "support/recording_event_sink.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using testing::eventually;
using testing::ProgramDoubles;
using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;
using Lines = std::vector<std::string>;

bool has_event(const RecordingEventSink& sink, const char* name) {
  for (const auto& event : sink.events()) {
    if (event.name == name)
      return true;
  }
  return false;
}

// The command finds its installation from the current folder, so each test
// runs inside a fresh one, holding the marker and the three build scripts.
// Scripts wait, when asked to, until the test lets them go.
class StartGameBuild : public ::testing::Test {
 protected:
  StartGameBuild() : saved_folder_(std::filesystem::current_path()) {
    for (const char* script :
         {"run-usa.ps1", "extract-iso.ps1", "unpack-xex-usa.ps1", "build-usa.ps1"})
      write_text(temp_ / "scripts" / script, "# run by the pwsh double\n");
    write_text(temp_ / "disc.iso", "not really a disc image\n");
    std::filesystem::current_path(temp_.path());
    root_ = std::filesystem::current_path();
  }
  ~StartGameBuild() override {
    // A build still running would outlive the installation; wait for the ends.
    for (const auto& sink : sinks_)
      EXPECT_TRUE(eventually([&] { return sink.expired(); }));
    std::filesystem::current_path(saved_folder_);
  }

  void scripts_wait_for_release() {
    doubles_.set_behaviour(R"(
      echo "$(basename "$6") running"
      for _ in $(seq 1 600); do [ -e ')" +
                           (temp_ / "release").string() + R"(' ] && break; sleep 0.1; done)");
  }
  void release_scripts() { write_text(temp_ / "release", ""); }

  void set_game_data_root(const std::string& value) {
    write_text(temp_ / "private" / "launcher-usa.json",
               nlohmann::json{{"GameDataRoot", value}, {"Configuration", "Debug"}}.dump());
  }

  std::shared_ptr<RecordingEventSink> new_sink() {
    auto sink = std::make_shared<RecordingEventSink>();
    sinks_.push_back(sink);
    return sink;
  }

  // The pipeline thread has let go of its handle: the build is over and its
  // target folder free again.
  static bool finished(const std::shared_ptr<RecordingEventSink>& sink) {
    return eventually([&] { return sink.use_count() == 1; });
  }

  bool scripts_started(std::size_t count) const {
    return eventually([&] { return doubles_.calls().size() >= count; });
  }

  TempDir temp_;
  std::filesystem::path saved_folder_;
  std::filesystem::path root_;
  ProgramDoubles doubles_;
  std::vector<std::weak_ptr<RecordingEventSink>> sinks_;
};

TEST_F(StartGameBuild, NothingAtTheIsoPathIsRefusedAndStartsNothing) {
  auto sink = new_sink();
  EXPECT_EQ(start_game_build(sink, "missing disc.iso", false),
            std::unexpected(std::string("Selected ISO file does not exist: missing disc.iso")));
  EXPECT_EQ(sink.use_count(), 1);  // no thread took a copy
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(doubles_.calls().empty());
}

TEST_F(StartGameBuild, ReturnsWhileTheBuildRunsAndReportsOnlyThroughEvents) {
  scripts_wait_for_release();
  auto sink = new_sink();
  // A relative path is taken from the current folder and passed on as sent;
  // a folder counts as something at the path.
  std::filesystem::create_directories(temp_ / "disc folder");
  ASSERT_TRUE(start_game_build(sink, "disc folder", false).has_value());
  ASSERT_TRUE(scripts_started(1));
  EXPECT_FALSE(has_event(*sink, "build-complete"));

  release_scripts();
  ASSERT_TRUE(finished(sink));
  EXPECT_TRUE(has_event(*sink, "build-complete"));
  const auto calls = doubles_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].arguments, (Lines{"-NoLogo", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                       "-File", (root_ / "scripts" / "extract-iso.ps1").string(),
                                       "-IsoPath:", "disc folder", "-OutputDir:", "game-data"}));
  EXPECT_EQ(calls[0].working_dir, root_);
}

TEST_F(StartGameBuild, SettingsFileDecidesTheTargetFolderAndNotTheConfiguration) {
  set_game_data_root((root_ / "my data").string());
  auto sink = new_sink();
  ASSERT_TRUE(start_game_build(sink, "disc.iso", true).has_value());
  ASSERT_TRUE(finished(sink));

  const auto calls = doubles_.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Lines(calls[0].arguments.end() - 4, calls[0].arguments.end()),
            (Lines{"-IsoPath:", "disc.iso", "-OutputDir:", "my data"}));
  EXPECT_EQ(Lines(calls[2].arguments.end() - 4, calls[2].arguments.end()),
            (Lines{"-Configuration", "Release", "-GameDataRoot:", "my data"}));
}

TEST_F(StartGameBuild, SecondBuildForTheSameFolderIsRefusedUntilTheFirstEnds) {
  scripts_wait_for_release();
  auto first = new_sink();
  ASSERT_TRUE(start_game_build(first, "disc.iso", false).has_value());
  ASSERT_TRUE(scripts_started(1));

  // The same folder, however it is written.
  auto second = new_sink();
  EXPECT_EQ(start_game_build(second, "disc.iso", true),
            std::unexpected(std::string("A build is already running for game-data.")));
  set_game_data_root("./game-data/");
  EXPECT_EQ(start_game_build(second, "disc.iso", true),
            std::unexpected(std::string("A build is already running for ./game-data/.")));
  set_game_data_root((root_ / "game-data").string());
  EXPECT_EQ(start_game_build(second, "disc.iso", true),
            std::unexpected(std::string("A build is already running for game-data.")));
  EXPECT_TRUE(second->events().empty());

  release_scripts();
  ASSERT_TRUE(finished(first));
  EXPECT_TRUE(has_event(*first, "build-complete"));
  EXPECT_EQ(doubles_.calls().size(), 2u);  // only the first build's two stages ran

  ASSERT_TRUE(start_game_build(second, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(second));
  EXPECT_TRUE(has_event(*second, "build-complete"));
}

TEST_F(StartGameBuild, FailedBuildFreesItsFolder) {
  doubles_.set_behaviour("exit 1");
  auto failing = new_sink();
  ASSERT_TRUE(start_game_build(failing, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(failing));
  EXPECT_TRUE(has_event(*failing, "build-error"));

  doubles_.set_behaviour("exit 0");
  auto again = new_sink();
  ASSERT_TRUE(start_game_build(again, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(again));
  EXPECT_TRUE(has_event(*again, "build-complete"));
}

TEST_F(StartGameBuild, BuildsForDifferentFoldersRunSideBySide) {
  scripts_wait_for_release();
  set_game_data_root("data-a");
  auto first = new_sink();
  ASSERT_TRUE(start_game_build(first, "disc.iso", false).has_value());
  set_game_data_root("data-b");
  auto second = new_sink();
  ASSERT_TRUE(start_game_build(second, "disc.iso", false).has_value());
  // Both first stages are under way while neither has been let go.
  ASSERT_TRUE(scripts_started(2));

  release_scripts();
  ASSERT_TRUE(finished(first));
  ASSERT_TRUE(finished(second));
  EXPECT_TRUE(has_event(*first, "build-complete"));
  EXPECT_TRUE(has_event(*second, "build-complete"));
  EXPECT_EQ(first->events()[3], (RecordingEventSink::Event{"build-log", "Target Folder: data-a"}));
  EXPECT_EQ(second->events()[3], (RecordingEventSink::Event{"build-log", "Target Folder: data-b"}));
}

}  // namespace
}  // namespace velmoria::build
