// The build pipeline's stages, events and failures, against PowerShell doubles.
#include "build/build_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "build/build_test_support.hpp"
#include "build/running_builds.hpp"
#include "support/recording_event_sink.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using testing::case_name;
using testing::ProgramDoubles;
using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;
using Event = RecordingEventSink::Event;
using Events = std::vector<Event>;
using Lines = std::vector<std::string>;

// A stage's event: the English line, its step and, for the extraction, the folder.
Event stage_event(std::uint32_t stage, std::uint32_t total, const std::string& description,
                  const std::string& step, std::optional<std::string> folder = std::nullopt) {
  // The folder key is added last and only when there is one, so a stage without a folder has no
  // such key at all instead of a null one.
  nlohmann::ordered_json payload = {
      {"stage", stage}, {"total", total}, {"description", description}, {"step", step}};
  if (folder)
    payload["folder"] = *folder;
  return {"build-stage", payload};
}
// A log event carries its line as a bare string, not as an object with keys.
Event log_event(const std::string& line) {
  return {"build-log", line};
}

// Every event of a build that succeeds, each script saying one line.
Events successful_build(std::uint32_t total, const std::string& iso, const std::string& target) {
  // With a total of 3 this is "/3: ", so the first heading reads "=== STAGE 1/3: EXTRACTING ISO
  // ===".
  const auto of = "/" + std::to_string(total) + ": ";
  Events events = {
      stage_event(1, total, "Extracting ISO files to " + target + "...", "extract", target),
      log_event("=== STAGE 1" + of + "EXTRACTING ISO ==="),
      log_event("Source ISO: " + iso),
      log_event("Target Folder: " + target),
      log_event("extract-iso.ps1 says hello"),
      stage_event(2, total, "Unpacking default.xex executable...", "unpack"),
      log_event("=== STAGE 2" + of + "UNPACKING XEX ==="),
      log_event("unpack-xex-usa.ps1 says hello")};
  // Only a build that compiles has a third stage. The literal 3s below can stand because this
  // branch is entered for no other total.
  if (total == 3) {
    events.push_back(
        stage_event(3, 3, "Compiling native game executable (grendo.exe)...", "compile"));
    events.push_back(log_event("=== STAGE 3/3: COMPILING GAME ==="));
    events.push_back(log_event("build-usa.ps1 says hello"));
  }
  // The closing line goes out as an ordinary log event first; the completion event, with true as
  // its payload, must be the very last one.
  events.push_back(log_event("=== BUILD PIPELINE FINISHED SUCCESSFULLY! ==="));
  events.push_back({"build-complete", true});
  return events;
}

// Standard error and standard output may interleave in any way, so a test comparing a whole
// sequence drops the error lines first and checks their place separately.
Events without_stderr_lines(const Events& events) {
  Events kept;
  for (const auto& event : events) {
    // The name has to be tested first: a stage event's payload is an object, and reading that as a
    // string would throw.
    if (!(event.name == "build-log" && testing::is_stderr_line(event.payload.get<std::string>())))
      kept.push_back(event);
  }
  return kept;
}

// An installation with the three build scripts, run by the pwsh double. Each
// script says one line on standard output; `fail_in` makes one of them fail.
class BuildPipeline : public ::testing::Test {
 protected:
  // The blank in "launcher root" makes each test also show that a script path with a blank reaches
  // PowerShell as one argument.
  BuildPipeline() : root_(temp_ / "launcher root") {
    for (const char* script : {"extract-iso.ps1", "unpack-xex-usa.ps1", "build-usa.ps1"})
      write_text(root_ / "scripts" / script, "# run by the pwsh double\n");
    // An empty name equals no script's name, so by default all three scripts succeed.
    fail_in("");
  }

  // The double finds the running script in its sixth argument: -NoLogo, -NoProfile,
  // -ExecutionPolicy, Bypass and -File come before the path. The raw string is interrupted to put
  // the name between the shell's single quotes. The failing script still says hello on standard
  // output, then gives up on standard error and exits with 1, so a failure test has one line of
  // each stream to look for.
  void fail_in(const std::string& failing_script) {
    doubles_.set_behaviour(R"(script=$(basename "$6")
      echo "$script says hello"
      if [ "$script" = ')" +
                           failing_script + R"(' ]; then echo "$script gives up" >&2; exit 1; fi)");
  }

  // The null pointer at the end leaves the request without a cancellation; the cancel tests fill
  // that member in afterwards.
  BuildRequest request(bool compile_binary, const std::string& target = "game-data") const {
    return {sink_, root_, iso_, compile_binary, target, nullptr};
  }

  // The full argument list expected for one script. The order of the fixed part matters to the
  // doubles as well, whose shell code picks out the script and the output folder by position.
  Lines powershell_call(const char* script, const Lines& stage_arguments) const {
    Lines arguments = {"-NoLogo", "-NoProfile", "-ExecutionPolicy",
                       "Bypass",  "-File",      (root_ / "scripts" / script).string()};
    arguments.insert(arguments.end(), stage_arguments.begin(), stage_arguments.end());
    return arguments;
  }

  // Besides collecting the arguments, this checks that every script ran in the installation root,
  // which is where a relative target such as "game-data" gets its meaning. The root is made
  // canonical because the temporary folder may be reached through a symbolic link. EXPECT_EQ is
  // usable here, whereas a fatal ASSERT would not compile in a function that returns a value.
  std::vector<Lines> called_arguments() const {
    std::vector<Lines> arguments;
    for (const auto& call : doubles_.calls()) {
      EXPECT_EQ(call.working_dir, std::filesystem::canonical(root_));
      arguments.push_back(call.arguments);
    }
    return arguments;
  }

  // Must stay declared before root_, which the constructor builds from it; members are initialised
  // in the order of their declaration.
  TempDir temp_;
  std::filesystem::path root_;
  // Sent exactly as the page gave it, blanks and all.
  std::string iso_ = " /discs/Grendo (USA).iso";
  // Already constructed when the constructor's body runs, which is why fail_in can be called from
  // there.
  ProgramDoubles doubles_;
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

// The whole event sequence can be compared as it is, since no script writes to standard error here
// and a single stream keeps its order.
TEST_F(BuildPipeline, TwoStagesWithoutCompilation) {
  run_build_pipeline(request(false));

  EXPECT_EQ(sink_->events(), successful_build(2, iso_, "game-data"));
  // The leading blank of the image path has to survive into the argument; trimming it anywhere on
  // the way would break this comparison.
  EXPECT_EQ(called_arguments(),
            (std::vector<Lines>{
                powershell_call("extract-iso.ps1", {"-IsoPath:", iso_, "-OutputDir:", "game-data"}),
                powershell_call("unpack-xex-usa.ps1", {"-GameDataRoot:", "game-data"})}));
}

// An absolute target with a blank in it must reach all three scripts unchanged, and the
// configuration is Release although the request has no say in it.
TEST_F(BuildPipeline, ThreeStagesWithCompilationAlwaysInRelease) {
  const std::string target = "/srv/grendo data";
  run_build_pipeline(request(true, target));

  EXPECT_EQ(sink_->events(), successful_build(3, iso_, target));
  EXPECT_EQ(called_arguments(),
            (std::vector<Lines>{
                powershell_call("extract-iso.ps1", {"-IsoPath:", iso_, "-OutputDir:", target}),
                powershell_call("unpack-xex-usa.ps1", {"-GameDataRoot:", target}),
                powershell_call("build-usa.ps1",
                                {"-Configuration", "Release", "-GameDataRoot:", target})}));
}

// An empty target is what a setting that names the installation root itself turns into, so it is a
// real value. It has to arrive as an argument of its own; if it were dropped, "-OutputDir:" would
// be left without a value.
TEST_F(BuildPipeline, EmptyTargetFolderReachesTheScriptsAsAnEmptyArgument) {
  run_build_pipeline(request(false, ""));

  const auto events = sink_->events();
  // Stops the test before the indexing below could run past the end of a shorter list. Index 3 is
  // the target line: the stage event, the heading and the source line come before it.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], stage_event(1, 2, "Extracting ISO files to ...", "extract", ""));
  EXPECT_EQ(events[3], log_event("Target Folder: "));
  EXPECT_EQ(called_arguments(),
            (std::vector<Lines>{
                powershell_call("extract-iso.ps1", {"-IsoPath:", iso_, "-OutputDir:", ""}),
                powershell_call("unpack-xex-usa.ps1", {"-GameDataRoot:", ""})}));
}

// One failing script and what the build must report for it. The stage number also serves as the
// expected number of PowerShell calls, because each stage up to the failing one makes exactly one.
struct StageFailure {
  const char* name;
  const char* script;
  int stage;
  const char* error_prefix;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const StageFailure& failure, std::ostream* os) {
  *os << failure.name;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BuildPipelineFailure : public BuildPipeline,
                             public ::testing::WithParamInterface<StageFailure> {};

// The build always includes the compilation, so that the same body can let any of the three stages
// fail.
TEST_P(BuildPipelineFailure, EndsTheBuildAfterTheStagesOwnLines) {
  const auto& failure = GetParam();
  fail_in(failure.script);
  run_build_pipeline(request(true));

  const auto events = sink_->events();
  // For the first case this gives "extract-iso.ps1 exited with status: exit code: 1", which
  // appears twice: in the log line behind "ERROR in Stage 1: " and in the error event behind
  // "Extraction failed: ".
  const std::string error = std::string(failure.script) + " exited with status: exit code: 1";
  // Everything up to the failing script's own line, then the failure; nothing
  // of the later stages.
  Events expected = successful_build(3, iso_, "game-data");
  // The expected events are cut from those of a successful build, right after the failing script's
  // hello. For the unpacking that keeps eight events, five of the first stage and three of the
  // second, and the two failure events follow as the ninth and tenth.
  const auto said = std::find(expected.begin(), expected.end(),
                              log_event(std::string(failure.script) + " says hello"));
  expected.erase(said + 1, expected.end());
  expected.push_back(log_event("ERROR in Stage " + std::to_string(failure.stage) + ": " + error));
  expected.push_back({"build-error", failure.error_prefix + error});
  EXPECT_EQ(without_stderr_lines(events), expected);

  // The failing script's standard error arrived before its stage's error line.
  const auto gave_up =
      std::find(events.begin(), events.end(),
                log_event("[stderr] " + std::string(failure.script) + " gives up"));
  // The last but one expected event is the stage's error line; the last is the error event.
  const auto error_line = std::find(events.begin(), events.end(), expected[expected.size() - 2]);
  // This also catches a lost standard error line: the search would then return the end, which is
  // never less than another position in the list.
  EXPECT_LT(gave_up, error_line);
  EXPECT_EQ(doubles_.calls().size(), static_cast<std::size_t>(failure.stage));
}

// The names become part of the test names, so they have to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    BuildPipeline, BuildPipelineFailure,
    ::testing::Values(StageFailure{"Extraction", "extract-iso.ps1", 1, "Extraction failed: "},
                      StageFailure{"Unpacking", "unpack-xex-usa.ps1", 2, "Unpacking XEX failed: "},
                      StageFailure{"Compilation", "build-usa.ps1", 3, "Compilation failed: "}),
    case_name<StageFailure>);

// The stage is announced before its script is looked for, so the heading still appears, followed
// directly by the error. The one recorded call is the extraction's; for the missing script
// PowerShell is never started.
TEST_F(BuildPipeline, MissingScriptFailsItsStage) {
  std::filesystem::remove(root_ / "scripts" / "unpack-xex-usa.ps1");
  run_build_pipeline(request(true));

  const std::string error =
      "Script not found: " + (root_ / "scripts" / "unpack-xex-usa.ps1").string();
  const auto events = sink_->events();
  // Needed for the three look-ups counted from the end.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], log_event("=== STAGE 2/3: UNPACKING XEX ==="));
  EXPECT_EQ(events[events.size() - 2], log_event("ERROR in Stage 2: " + error));
  EXPECT_EQ(events.back(), (Event{"build-error", "Unpacking XEX failed: " + error}));
  EXPECT_EQ(doubles_.calls().size(), 1u);
}

TEST_F(BuildPipeline, MissingPowerShellFailsTheFirstStage) {
  // Taking the double away is not enough on a machine with PowerShell installed. The search path
  // is therefore reduced to the doubles' folder, where nothing named pwsh is left.
  doubles_.remove("pwsh");
  ::setenv("PATH", doubles_.bin().c_str(), 1);  // restored by the doubles
  run_build_pipeline(request(false));

  // The message names the script that was to run, not pwsh, although it is pwsh that could not be
  // found.
  const std::string error =
      "Failed to spawn extract-iso.ps1: No such file or directory (os error 2)";
  EXPECT_EQ(
      sink_->events(),
      (Events{stage_event(1, 2, "Extracting ISO files to game-data...", "extract", "game-data"),
              log_event("=== STAGE 1/2: EXTRACTING ISO ==="),
              log_event("Source ISO: " + iso_),
              log_event("Target Folder: game-data"),
              log_event("ERROR in Stage 1: " + error),
              {"build-error", "Extraction failed: " + error}}));
}

// The shell code takes the output folder from "${10}", because the image switch, the image, the
// output switch and the folder follow the script path as arguments 7 to 10. It appends 100,000
// bytes every half second, six times. The raw string needs its own delimiter here, as the shell
// text itself contains a closing parenthesis followed by a quote.
TEST_F(BuildPipeline, TheExtractionMovesTheBarWithTheGameDataFolderAgainstTheDiscImage) {
  const auto iso = temp_ / "disc.iso";
  // The size the growing folder is measured against: each 100,000 bytes written are a fifth of the
  // image, and the sixth portion takes the folder past it.
  write_text(iso, std::string(500000, 'x'));
  // Grows to 120 % of the image, so the last readings meet the cap.
  doubles_.set_behaviour(R"sh(if [ "$(basename "$6")" = extract-iso.ps1 ]; then
      mkdir -p "${10}"; for i in 1 2 3 4 5 6; do head -c 100000 /dev/zero >> "${10}/disc.bin"; sleep 0.5; done
    fi)sh");
  // The target stays "game-data", a relative folder, so the double creates it below the directory
  // it runs in. Only the image path is replaced, by a file with a real size.
  auto build = request(false);
  build.iso_path = iso.string();
  run_build_pipeline(build);

  const auto events = sink_->events();
  std::vector<int> percents;
  // Follows the latest stage event, so a reading that arrives after the unpacking has been
  // announced fails the check further down.
  bool in_stage_one = false;
  for (const auto& event : events) {
    if (event.name == "build-stage")
      in_stage_one = event.payload["stage"] == 1;
    if (event.name != "build-stage-progress")
      continue;
    EXPECT_TRUE(in_stage_one) << "only while the extraction runs";
    EXPECT_EQ(event.payload["stage"], 1);
    percents.push_back(event.payload["percent"].get<int>());
  }
  // The script sleeps for three seconds in all; asking for only two readings leaves room for a
  // slow machine.
  ASSERT_GE(percents.size(), 2u) << "read about once a second over three seconds";
  // Sorted and without equal neighbours together mean strictly rising, so a reading that does not
  // move the bar must not be sent at all.
  EXPECT_TRUE(std::ranges::is_sorted(percents) &&
              std::ranges::adjacent_find(percents) == percents.end())
      << "each reading moves the bar on";
  // With two stages the second one starts at 67, so the extraction has to stay at 66 or below even
  // though the folder ends up at 120 % of the image.
  EXPECT_GT(percents.front(), 33);
  EXPECT_LE(percents.back(), 66) << "below the next stage's start";
  EXPECT_EQ(events.back(), (Event{"build-complete", true}));
}

// Compared as dumped text, because there the order of the keys counts and a key with a null value
// would show.
TEST(BuildPipelineProgress, KeepsTheKeysInTheirOrder) {
  EXPECT_EQ(
      build_progress_json({1, 2, "Extracting ISO files to game-data...", extract_step, "game-data"})
          .dump(),
      R"({"stage":1,"total":2,"description":"Extracting ISO files to game-data...",)"
      R"("step":"extract","folder":"game-data"})");
  EXPECT_EQ(
      build_progress_json({2, 2, "Unpacking default.xex executable...", unpack_step, std::nullopt})
          .dump(),
      R"({"stage":2,"total":2,"description":"Unpacking default.xex executable...","step":"unpack"})")
      << "no folder where the stage names none";
}

// One setting, the installation root it is read against and the folder that must come out.
struct TargetCase {
  const char* name;
  const char* root;
  const char* setting;
  const char* target;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class BuildPipelineTargetFolder : public ::testing::TestWithParam<TargetCase> {};

// The home folder is fixed so that settings starting with "~" give the same result on every
// machine. For example "~/velmoria/data" becomes "/home/me/velmoria/data", which lies inside the
// root "/home/me/velmoria" and is therefore shortened to "data".
TEST_P(BuildPipelineTargetFolder, FollowsTheGameDataRootSetting) {
  testing::ScopedEnvironment home("HOME", "/home/me");
  EXPECT_EQ(target_folder_for(GetParam().root, GetParam().setting), GetParam().target);
}

// Blanks around the setting go first, Unicode ones included, and a setting with nothing left falls
// back to "game-data". A relative folder is then kept as written. An absolute one inside the root
// becomes relative to it, compared by whole path components: "/opt/velmoria-old" starts with the
// same text as the root but lies outside. The root itself gives an empty target, which must not be
// confused with the fallback for an empty setting.
INSTANTIATE_TEST_SUITE_P(
    BuildPipeline, BuildPipelineTargetFolder,
    ::testing::Values(
        TargetCase{"Empty", "/opt/velmoria", "", "game-data"},
        TargetCase{"InTheHomeFolder", "/opt/velmoria", " ~/Games/grendo ", "/home/me/Games/grendo"},
        TargetCase{"HomeFolderInsideTheRoot", "/home/me/velmoria", "~/velmoria/data", "data"},
        TargetCase{"OnlyBlanks", "/opt/velmoria", "   ", "game-data"},
        TargetCase{"OnlyUnicodeWhiteSpace", "/opt/velmoria", "\t\u00a0\u3000\n", "game-data"},
        TargetCase{"RelativeTrimmed", "/opt/velmoria", "  game-data  ", "game-data"},
        TargetCase{"RelativeUnchanged", "/opt/velmoria", "data/game", "data/game"},
        TargetCase{"RelativeDotKeptAsWritten", "/opt/velmoria", "./game-data", "./game-data"},
        TargetCase{"AbsoluteOutsideTrimmed", "/opt/velmoria", "  /srv/games/grendo  ",
                   "/srv/games/grendo"},
        TargetCase{"AbsoluteInside", "/opt/velmoria", "/opt/velmoria/game-data", "game-data"},
        TargetCase{"AbsoluteInsideTrimmed", "/opt/velmoria", " /opt/velmoria/game-data\t",
                   "game-data"},
        TargetCase{"AbsoluteInsideDeeper", "/opt/velmoria", "/opt/velmoria/data/usa/game",
                   "data/usa/game"},
        TargetCase{"SeparatorsDoNotCount", "/opt//velmoria/", "/opt/velmoria//game-data/",
                   "game-data"},
        TargetCase{"TheRootItself", "/opt/velmoria", "/opt/velmoria", ""},
        TargetCase{"TheRootItselfWithSeparator", "/opt/velmoria", "/opt/velmoria/", ""},
        TargetCase{"FolderCaseMatters", "/opt/velmoria", "/opt/Velmoria/game-data",
                   "/opt/Velmoria/game-data"},
        TargetCase{"WholeComponentsOnly", "/opt/velmoria", "/opt/velmoria-old/game-data",
                   "/opt/velmoria-old/game-data"},
        TargetCase{"AboveTheRoot", "/opt/velmoria", "/opt", "/opt"}),
    case_name<TargetCase>);

struct SettingsCase {
  const char* name;
  // The settings file's content, "{root}" standing for the installation root;
  // std::nullopt for no file, "<folder>" for a folder in its place.
  std::optional<std::string> content;
  const char* target;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.name;
}

class BuildPipelineSettings : public ::testing::TestWithParam<SettingsCase> {};

// Goes one step further than the cases above: the setting is read from the launcher's JSON file
// below the root before the same rules apply to it.
TEST_P(BuildPipelineSettings, TargetFolderComesFromTheInstallationsSettingsFile) {
  TempDir root;
  const auto file = root / "private" / "launcher-usa.json";
  // Comparing an absent content with the text is simply false, so the case without a file passes
  // both branches and writes nothing.
  if (const auto& content = GetParam().content; content == "<folder>") {
    // A folder where the file should be makes reading fail whatever rights the test runs with,
    // which changed file permissions would not do for root.
    std::filesystem::create_directories(file);
  } else if (content) {
    std::string text = *content;
    // The temporary root is known only at run time, so the case carries a placeholder; 6 is its
    // length.
    if (const auto at = text.find("{root}"); at != std::string::npos)
      text.replace(at, 6, root.path().string());
    write_text(file, text);
  }
  // A missing, damaged or unreadable file is no error here; each gives the default folder.
  EXPECT_EQ(determine_target_folder(root.path()), GetParam().target);
}

// The damaged text lacks its closing brace. Its value "data" could still be made out, but the
// default is expected, so nothing may be taken from a file that does not parse as a whole.
INSTANTIATE_TEST_SUITE_P(
    BuildPipeline, BuildPipelineSettings,
    ::testing::Values(SettingsCase{"NoFile", std::nullopt, "game-data"},
                      SettingsCase{"Relative", R"({"GameDataRoot": "data/usa"})", "data/usa"},
                      SettingsCase{"AbsoluteInsideTheRoot",
                                   R"({"GameDataRoot": "  {root}/data  "})", "data"},
                      SettingsCase{"Blanks", R"({"GameDataRoot": "   "})", "game-data"},
                      SettingsCase{"Damaged", R"({"GameDataRoot": "data")", "game-data"},
                      SettingsCase{"Unreadable", "<folder>", "game-data"}),
    case_name<SettingsCase>);

}  // namespace
}  // namespace velmoria::build

namespace velmoria::build {
namespace {

using testing::log_lines;

// A build whose first script starts a helper of its own and then waits: what a
// cancel must end, both of them.
class CancelledBuild : public BuildPipeline {
 protected:
  // Runs after the base constructor and so replaces the behaviour set there. The helper's process
  // id is written before the script says that it waits, so whoever has seen that line can rely on
  // the file. Only the extraction waits; any other script would say its line and end.
  CancelledBuild() {
    doubles_.set_behaviour(R"(script=$(basename "$6")
      echo "$script starts"
      if [ "$script" = 'extract-iso.ps1' ]; then
        sleep 60 & echo $! > ')" +
                           helper_pid_file().string() + R"('
        echo "$script waits"
        sleep 60
      fi)");
  }

  std::filesystem::path helper_pid_file() const { return temp_ / "helper.pid"; }

  // Looks the helper up under /proc by the id the script wrote, cut at the newline that echo adds.
  bool helper_gone() const {
    const std::string pid = testing::read_text(helper_pid_file());
    const std::string stat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    if (!std::filesystem::exists(stat))
      return true;
    // Ended but not yet collected by whoever adopted it.
    const std::string text = testing::read_text(stat);
    // The state letter follows the command name in parentheses, as in "4711 (sleep) Z 1", so this
    // matches a zombie only.
    return text.find(") Z ") != std::string::npos;
  }

  // The request shares the fixture's cancellation, so cancelling that one from the test's thread
  // reaches the running build.
  BuildRequest cancellable(bool compile_binary) const {
    auto build = request(compile_binary);
    build.cancellation = cancellation_;
    return build;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& event : sink_->events())
      names.push_back(event.name);
    return names;
  }

  std::shared_ptr<BuildCancellation> cancellation_ = std::make_shared<BuildCancellation>();
};

TEST_F(CancelledBuild, EndsTheRunningScriptAndAllItStartedAndReportsOnlyTheCancel) {
  // The pipeline returns only when the build is over, so it needs a thread of its own while this
  // one waits for the right moment to cancel.
  std::thread build([this] { run_build_pipeline(cancellable(true)); });
  // Cancelling sooner could hit the script before it has started its helper, and the check that
  // the helper is gone would have no process id to read.
  ASSERT_TRUE(testing::eventually([&] {
    const auto lines = log_lines(*sink_);
    return std::ranges::find(lines, "extract-iso.ps1 waits") != lines.end();
  }));
  // The script would sleep for 60 seconds; returning in less than 30 shows that the cancel ended
  // it and that the build did not just wait for it.
  const auto started = std::chrono::steady_clock::now();
  cancellation_->cancel();
  build.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  EXPECT_EQ(sink_->events().back(),
            (testing::RecordingEventSink::Event{"build-cancelled", nullptr}));
  const auto names = event_names();
  EXPECT_EQ(std::ranges::count(names, "build-stage"), 1) << "no later stage starts";
  EXPECT_EQ(std::ranges::count(names, "build-error"), 0);
  EXPECT_EQ(std::ranges::count(names, "build-complete"), 0);
  // A script ended by the cancel also ends without success, yet that must not be reported as a
  // failed stage.
  for (const auto& line : log_lines(*sink_))
    EXPECT_FALSE(line.starts_with("ERROR in Stage")) << line;
  // The helper may disappear a little after the build has returned, hence the polling. Ten seconds
  // are far less than its own sleep, so it cannot pass by simply finishing.
  EXPECT_TRUE(testing::eventually([&] { return helper_gone(); }, std::chrono::seconds(10)));
  EXPECT_EQ(doubles_.calls().size(), 1u);
}

// The event list holds the cancel alone: not even the first stage is announced.
TEST_F(CancelledBuild, ACancelBeforeTheFirstStageRunsNoScript) {
  cancellation_->cancel();
  run_build_pipeline(cancellable(false));
  EXPECT_EQ(sink_->events(),
            (std::vector<testing::RecordingEventSink::Event>{{"build-cancelled", nullptr}}));
  EXPECT_TRUE(doubles_.calls().empty());
}

// The return value tells whether there was a build to cancel. What counts is the claim on a target
// folder, not the life of the object holding it: after both releases the two objects still exist,
// but the last call finds nothing.
TEST(RunningBuilds, ACancelReachesEveryClaimedBuildAndNothingWhenNoneRuns) {
  EXPECT_FALSE(cancel_running_builds());
  TempDir folder;
  auto first = claim_target_folder(folder / "one");
  auto second = claim_target_folder(folder / "two");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(cancel_running_builds());
  EXPECT_TRUE(first->cancellation()->cancelled());
  EXPECT_TRUE(second->cancellation()->cancelled());
  first->release();
  second->release();
  EXPECT_FALSE(cancel_running_builds());
}

}  // namespace
}  // namespace velmoria::build
