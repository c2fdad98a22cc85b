// Accepting builds: the ISO check, the target folder, one build per folder.
#include "build/start_game_build.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "build/build_log.hpp"
#include "build/build_pipeline.hpp"
#include "build/build_session.hpp"
#include "build/build_test_support.hpp"
#include "build/running_builds.hpp"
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

// Looks at the events received so far, so while a build runs a false answer holds only for that
// moment.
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
  // The old folder is saved before the change, so that the destructor can go back to it. root_ is
  // read from the system after the change, which gives the path in the form the command itself
  // will see.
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
    // Has to come before temp_ is destroyed, so that the process is not left standing in a deleted
    // folder.
    std::filesystem::current_path(saved_folder_);
  }

  // "$6" is the script's path, after -NoLogo, -NoProfile, -ExecutionPolicy, Bypass and -File. The
  // line printed tells which script is running. The wait gives up after 600 rounds of 0.1 seconds,
  // about a minute, so a failed test does not leave a script hanging for good.
  void scripts_wait_for_release() {
    doubles_.set_behaviour(R"(
      echo "$(basename "$6") running"
      for _ in $(seq 1 600); do [ -e ')" +
                           (temp_ / "release").string() + R"(' ] && break; sleep 0.1; done)");
  }
  // The file stays in place, so scripts started later in the same test do not wait at all.
  void release_scripts() { write_text(temp_ / "release", ""); }

  // Replaces the settings file, so it can be called again to change the folder. The Debug
  // configuration is there to show that builds do not follow it.
  void set_game_data_root(const std::string& value) {
    write_text(temp_ / "private" / "launcher-usa.json",
               nlohmann::json{{"GameDataRoot", value}, {"Configuration", "Debug"}}.dump());
  }

  std::shared_ptr<RecordingEventSink> new_sink() {
    auto sink = std::make_shared<RecordingEventSink>();
    // Kept as a weak pointer on purpose: a shared one would add to the count that finished() looks
    // at, and the destructor could not see the sink expire.
    sinks_.push_back(sink);
    return sink;
  }

  // The pipeline thread has let go of its handle: the build is over and its
  // target folder free again.
  static bool finished(const std::shared_ptr<RecordingEventSink>& sink) {
    // A count of 1 means that only the test's own handle is left. A test must therefore not hold a
    // second copy of the sink while it waits.
    return eventually([&] { return sink.use_count() == 1; });
  }

  // Waits for calls and not for their output: a script counted here may not have had its first
  // line read yet.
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
  // The refusal is told through the return value alone, so the page gets no error event for a
  // build that was never accepted.
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(doubles_.calls().empty());
}

TEST_F(StartGameBuild, ReturnsWhileTheBuildRunsAndReportsOnlyThroughEvents) {
  // Holding the scripts makes sure that the build is still going when the test checks that the
  // call has returned.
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
  // Two calls, extraction and unpacking, because the build was not asked to compile.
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
  // The folder was given as an absolute path below the installation and reaches the scripts
  // relative to it.
  EXPECT_EQ(Lines(calls[0].arguments.end() - 4, calls[0].arguments.end()),
            (Lines{"-IsoPath:", "disc.iso", "-OutputDir:", "my data"}));
  // The third script is the compiler step. It gets Release although the settings file says Debug.
  EXPECT_EQ(Lines(calls[2].arguments.end() - 4, calls[2].arguments.end()),
            (Lines{"-Configuration", "Release", "-GameDataRoot:", "my data"}));
}

TEST_F(StartGameBuild, ASecondBuildOrALaunchIsRefusedWhileTheInstallationBuilds) {
  scripts_wait_for_release();
  auto first = new_sink();
  ASSERT_TRUE(start_game_build(first, "disc.iso", false).has_value());
  ASSERT_TRUE(scripts_started(1));

  // Whichever folder it would fill: one build per installation.
  const auto refused = std::unexpected(std::string(build_already_running_text));
  auto second = new_sink();
  EXPECT_EQ(start_game_build(second, "disc.iso", true), refused);
  // The setting now names a folder that no build is using, so this refusal can only come from the
  // installation being busy.
  set_game_data_root("data-b");
  EXPECT_EQ(start_game_build(second, "disc.iso", true), refused);
  EXPECT_TRUE(second->events().empty());
  EXPECT_EQ(refuse_launch_while_building(root_),
            std::unexpected(std::string(launch_during_build_text)));

  // The page finds the build again (a reload) as it stands.
  const auto snapshot = build_session_for(root_).snapshot();
  EXPECT_EQ(snapshot["running"], true);
  EXPECT_EQ(snapshot["stage"], 1);
  EXPECT_EQ(snapshot["description"], "Extracting ISO files to game-data...");
  EXPECT_EQ(snapshot["step"], "extract");
  EXPECT_EQ(snapshot["folder"], "game-data");
  EXPECT_EQ(snapshot["lines"].front(), "=== STAGE 1/2: EXTRACTING ISO ===");
  // The script's start is recorded before its output has been read, so the line may take a moment
  // to reach the session.
  EXPECT_TRUE(eventually([&] {
    return build_session_for(root_).snapshot()["lines"].back() == "extract-iso.ps1 running";
  }));

  release_scripts();
  ASSERT_TRUE(finished(first));
  EXPECT_TRUE(has_event(*first, "build-complete"));
  EXPECT_EQ(doubles_.calls().size(), 2u);  // only the first build's two stages ran
  // The end of the build frees both the launch and the session; the sink's count had to drop
  // first, as the thread gives the folder up by then.
  EXPECT_TRUE(refuse_launch_while_building(root_).has_value());
  EXPECT_EQ(build_session_for(root_).snapshot()["running"], false);

  // The sink refused twice above is used again, which works because no refused call kept a copy of
  // it.
  ASSERT_TRUE(start_game_build(second, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(second));
  EXPECT_TRUE(has_event(*second, "build-complete"));
}

TEST_F(StartGameBuild, AFolderAnotherInstallationBuildsIntoIsRefused) {
  // The same folder, however it is written.
  for (const std::string& setting :
       std::vector<std::string>{"game-data", "./game-data/", (root_ / "game-data").string()}) {
    set_game_data_root(setting);
    // Takes the folder directly, as a build from another installation would. The claim lasts until
    // the end of this round, so the next round can take the same folder again.
    auto claim = claim_target_folder(root_ / "game-data");
    ASSERT_TRUE(claim);
    auto sink = new_sink();
    EXPECT_EQ(start_game_build(sink, "disc.iso", false),
              std::unexpected("A build is already running for " +
                              target_folder_for(root_, setting) + "."));
    // The folder is refused before the session is marked as running, so the page does not show a
    // build that never began.
    EXPECT_EQ(build_session_for(root_).snapshot()["running"], false) << "nothing started";
  }
}

TEST_F(StartGameBuild, EveryBuildLeavesItsLog) {
  // Each script writes one line to each stream, so the log can be checked for both kinds.
  doubles_.set_behaviour(
      R"(echo "$(basename "$6") says hello"; echo "$(basename "$6") warns" >&2)");
  auto sink = new_sink();
  ASSERT_TRUE(start_game_build(sink, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(sink));
  const auto log = newest_build_log(root_);
  ASSERT_TRUE(log);
  const auto text = testing::read_text(*log);
  EXPECT_TRUE(text.starts_with("=== STAGE 1/2: EXTRACTING ISO ===\nSource ISO: disc.iso\n"))
      << text;
  // The line feeds on both sides make this a match for a whole line, with the prefix of the error
  // stream kept in the log.
  EXPECT_NE(text.find("\n[stderr] unpack-xex-usa.ps1 warns\n"), std::string::npos) << text;
  EXPECT_TRUE(
      text.ends_with("=== BUILD PIPELINE FINISHED SUCCESSFULLY! ===\n"
                     "Build Pipeline Completed Successfully!\n"))
      << text;
}

TEST_F(StartGameBuild, FailedBuildFreesItsFolder) {
  // The first script already fails, so the build ends early, on the path where giving back the
  // folder is easiest to miss.
  doubles_.set_behaviour("exit 1");
  auto failing = new_sink();
  ASSERT_TRUE(start_game_build(failing, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(failing));
  EXPECT_TRUE(has_event(*failing, "build-error"));

  doubles_.set_behaviour("exit 0");
  auto again = new_sink();
  // Uses the same target folder as the failed build, so it would be refused if that build still
  // held its claim.
  ASSERT_TRUE(start_game_build(again, "disc.iso", false).has_value());
  ASSERT_TRUE(finished(again));
  EXPECT_TRUE(has_event(*again, "build-complete"));
}

}  // namespace
}  // namespace velmoria::build
