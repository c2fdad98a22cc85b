// The sample installation's scripts, played by the stand-in PowerShell from
// tools/sample-pwsh, in a temporary copy of the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "build/build_pipeline.hpp"
#include "build/build_test_support.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/recording_event_sink.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;
using Lines = std::vector<std::string>;

// The checkout, found from the test doubles' own place in it.
std::filesystem::path source_folder() {
  return std::filesystem::path(VELMORIA_PROGRAM_DOUBLE).parent_path().parent_path().parent_path();
}

bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SampleInstallation : public ::testing::Test {
 protected:
  SampleInstallation() : root_(temp_ / "sample installation") {
    std::filesystem::copy(source_folder() / "sample", root_,
                          std::filesystem::copy_options::recursive);
    write_text(root_ / "disc.iso", "not really a disc image\n");
    if (const char* path = std::getenv("PATH"))
      saved_path_ = path;
    const auto stand_in = source_folder() / "tools" / "sample-pwsh";
    ::setenv("PATH", (stand_in.string() + ":" + saved_path_).c_str(), 1);
  }
  ~SampleInstallation() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  void build(const std::string& iso, bool compile_binary) {
    run_build_pipeline({sink_, root_, iso, compile_binary, "game-data", nullptr});
  }

  platform::SpawnRequest powershell(const char* script, const Lines& parameters) const {
    platform::SpawnRequest request;
    request.program = "pwsh";
    request.arguments = {"-NoLogo", "-NoProfile", "-ExecutionPolicy",
                         "Bypass",  "-File",      (root_ / "scripts" / script).string()};
    request.arguments.insert(request.arguments.end(), parameters.begin(), parameters.end());
    request.working_dir = root_;
    request.stdin_stream = platform::Stdio::null();
    return request;
  }

  TempDir temp_;
  std::filesystem::path root_;
  std::string saved_path_;
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

// What the launcher passes to the runner: the default settings, but for a
// mouse sensitivity of 1.5.
const Lines runner_parameters = {"-WindowSize",
                                 "1280x720",
                                 "-Fullscreen:$false",
                                 "-VSync:$false",
                                 "-RenderScale",
                                 "1",
                                 "-PostEffect",
                                 "none",
                                 "-Upscaler",
                                 "bilinear",
                                 "-RenderingPath",
                                 "Vulkan",
                                 "-FrameRateMode",
                                 "30",
                                 "-InputMode",
                                 "Controller",
                                 "-MouseSensitivity",
                                 "1.5",
                                 "-SkipIntroLogos:$true",
                                 "-SkipCutscenes:$true",
                                 "-CutsceneSpeed",
                                 "4",
                                 "-GameDataRoot",
                                 "game-data",
                                 "-Language",
                                 "English",
                                 "-StepFix:$false",
                                 "-AnimSpeedFix:$false",
                                 "-DtSmoothing:$false",
                                 "-FovScale",
                                 "1",
                                 "-PauseBlur:$false",
                                 "-DepthOfField:$false",
                                 "-Bloom:$false",
                                 "-Configuration",
                                 "Release"};

TEST_F(SampleInstallation, BuildLeavesEveryProductAndStreamsBothKindsOfLines) {
  build((root_ / "disc.iso").string(), true);

  const auto events = sink_->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (RecordingEventSink::Event{"build-complete", true}));
  for (const char* product : {"default.xex", "unpacked/loaded-image.bin", "bin/grendo.exe"})
    EXPECT_TRUE(platform::path_exists(root_ / "game-data" / product)) << product;

  const auto lines = testing::log_lines(*sink_);
  EXPECT_TRUE(contains(lines, "=== Extracting the Grendo disc image ==="));
  EXPECT_TRUE(contains(lines, "=== Building grendo.exe (Release) ==="));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), testing::is_stderr_line));
}

TEST_F(SampleInstallation, MissingDiscImageFailsTheExtraction) {
  build((root_ / "no such disc.iso").string(), false);

  EXPECT_EQ(
      sink_->events().back(),
      (RecordingEventSink::Event{
          "build-error", "Extraction failed: extract-iso.ps1 exited with status: exit code: 1"}));
  EXPECT_TRUE(contains(testing::log_lines(*sink_), "[stderr] ERROR: disc image not found: " +
                                                       (root_ / "no such disc.iso").string()));
  EXPECT_FALSE(platform::path_exists(root_ / "game-data" / "default.xex"));
}

TEST_F(SampleInstallation, RunnerTakesTheLaunchersParametersAndKeepsRunning) {
  build((root_ / "disc.iso").string(), true);
  auto request = powershell("run-usa.ps1", runner_parameters);
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  auto runner = platform::spawn(request);
  ASSERT_TRUE(runner.has_value()) << runner.error();

  std::string out;
  char buffer[4096];
  while (out.find("Game running") == std::string::npos) {
    const auto count = runner->stdout_pipe->read(buffer);
    if (!count || *count == 0)
      break;
    out.append(buffer, *count);
  }
  const auto state = runner->try_wait();
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->has_value()) << out << runner->stderr_pipe->read_to_end().value_or("");
  EXPECT_NE(out.find("Display: 1280x720, fullscreen False, vsync False, render scale 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Input: Controller, mouse sensitivity 1.5\n"), std::string::npos) << out;
  (void)runner->kill();
  (void)runner->wait();
}

TEST_F(SampleInstallation, RunnerEndsAtOnceWithoutABuiltGame) {
  const auto result = testing::run_to_end(powershell("run-usa.ps1", runner_parameters));
  EXPECT_EQ(result.status, platform::ExitStatus::exited(1));
  EXPECT_NE(result.err.find("ERROR: default.xex not found"), std::string::npos) << result.err;
}

TEST_F(SampleInstallation, RunnerRefusesAnUnknownParameter) {
  const auto result = testing::run_to_end(powershell("run-usa.ps1", {"-RecordPerformance:$true"}));
  EXPECT_EQ(result.status, platform::ExitStatus::exited(1));
}

TEST_F(SampleInstallation, StandInSaysWhatItIsWhenUsedOtherwise) {
  platform::SpawnRequest request;
  request.program = "pwsh";
  request.arguments = {"-NoProfile", "-Command", "Write-Output 1"};
  const auto result = testing::run_to_end(request);
  EXPECT_FALSE(result.status.success());
  EXPECT_NE(result.err.find("stand-in"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace velmoria::build
