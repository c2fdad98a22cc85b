// The sample installation's scripts in temporary copies of the installation,
// run by real PowerShell and by the stand-in that plays them on machines
// without it (tools/sample-pwsh), and the parity of the two: the same
// arguments must give the same lines, products and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "build/build_pipeline.hpp"
#include "build/build_test_support.hpp"
#include "commands/game_launch.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/recording_event_sink.hpp"
#include "support/runner_arguments.hpp"
#include "support/test_support.hpp"

namespace velmoria::build {
namespace {

using testing::PowerShell;
using testing::RecordingEventSink;
using testing::TempDir;
using testing::write_text;
using Lines = std::vector<std::string>;

// Given as the skip reason by the tests that run per PowerShell and by the parity tests alike, so
// a skipped run says how to get the missing program.
constexpr const char* no_powershell =
    "no PowerShell on this machine (tools/install-deps.sh installs it where the .NET SDK is)";

// Matches a whole line only: a line that merely holds the text, or carries a prefix such as
// "[stderr] ", does not count.
bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The script's own arguments after PowerShell's fixed ones, as the launcher
// passes them.
Lines script_arguments(std::vector<std::string> arguments) {
  // Drops the six arguments that powershell() puts in front again: four options, -File and the
  // script's path. The list must hold at least six, or the end of the erased range would lie past
  // the end of the vector. Both places have to change together if the fixed arguments ever do.
  arguments.erase(arguments.begin(), arguments.begin() + 6);
  return arguments;
}

platform::SpawnRequest powershell(const std::filesystem::path& program,
                                  const std::filesystem::path& root, const char* script,
                                  const Lines& parameters) {
  platform::SpawnRequest request;
  request.program = program.string();
  request.arguments = {"-NoLogo", "-NoProfile", "-ExecutionPolicy",
                       "Bypass",  "-File",      (root / "scripts" / script).string()};
  // PowerShell hands everything after the -File path to the script, so the script's parameters
  // have to come last. One placed earlier would be read as an option of PowerShell itself.
  request.arguments.insert(request.arguments.end(), parameters.begin(), parameters.end());
  request.working_dir = root;
  // The scripts get an empty input, so none of them can sit waiting for the terminal the tests
  // were started from.
  request.stdin_stream = platform::Stdio::null();
  return request;
}

// Every test here runs twice, once for each PowerShell, in its own copy of the sample. Builds go
// through the launcher's real pipeline, while the runner script is started directly with the
// arguments the launcher would give it.
class SampleInstallation : public ::testing::TestWithParam<PowerShell> {
 protected:
  // root_ is made from temp_, so temp_ has to stay declared before it. The blank in the folder's
  // name puts a blank into each absolute path below the root that the scripts are given.
  SampleInstallation() : root_(temp_ / "sample installation") {}

  void SetUp() override {
    const auto folder = testing::powershell_folder(GetParam());
    // A skip here leaves SetUp at once and the test body does not run, so no test sees program_ or
    // first_on_path_ unset.
    if (!folder)
      GTEST_SKIP() << no_powershell;
    program_ = *folder / "pwsh";
    // The pipeline is not told which PowerShell to use, and program_ only reaches the runs made
    // through powershell(). The search path is what makes a build use the same one as the rest of
    // the test.
    first_on_path_.emplace(*folder);
    std::filesystem::copy(testing::source_folder() / "sample", root_,
                          std::filesystem::copy_options::recursive);
    // The sample's extraction accepts this text as a disc, so the tests need no real image. What
    // matters is that a file is there.
    write_text(root_ / "disc.iso", "not really a disc image\n");
  }

  // The pipeline runs in the calling thread and is over when this returns, so tests may look at
  // the events and the products straight away. The target folder is relative and lies below root_.
  void build(const std::string& iso, bool compile_binary) {
    run_build_pipeline({sink_, root_, iso, compile_binary, "game-data", nullptr});
  }

  // The arguments come from the launcher's own code, so a change there is tried against the
  // script. The fixed ones are cut off and put back by powershell(), which also names the program
  // under test.
  platform::SpawnRequest runner(const commands::Settings& settings) const {
    return powershell(program_, root_, "run-usa.ps1",
                      script_arguments(commands::runner_arguments(settings, root_)));
  }

  TempDir temp_;
  std::filesystem::path root_;
  std::filesystem::path program_;
  // Optional because the folder is known only in SetUp. It is kept as a member so that the changed
  // path lasts for the whole test and ends with it.
  std::optional<testing::FirstOnPath> first_on_path_;
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

// The name of the runtime becomes the end of the test's name, so a failure tells which of the two
// PowerShells it came from.
INSTANTIATE_TEST_SUITE_P(Runtimes, SampleInstallation,
                         ::testing::Values(PowerShell::real, PowerShell::stand_in),
                         [](const auto& runtime) { return testing::name_of(runtime.param); });

TEST_P(SampleInstallation, BuildLeavesEveryProductAndStreamsBothKindsOfLines) {
  build((root_ / "disc.iso").string(), true);

  const auto events = sink_->events();
  // back() on an empty list is undefined, so the test has to stop here if the pipeline sent
  // nothing.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (RecordingEventSink::Event{"build-complete", true}));
  // The three files come from the three steps: extracting, unpacking and compiling. The last one
  // is expected only because the build was asked to compile.
  for (const char* product : {"default.xex", "unpacked/loaded-image.bin", "bin/grendo.exe"})
    EXPECT_TRUE(platform::path_exists(root_ / "game-data" / product)) << product;

  const auto lines = testing::log_lines(*sink_);
  EXPECT_TRUE(contains(lines, "=== Extracting the Grendo disc image ===")) << lines.size();
  EXPECT_TRUE(contains(lines, "=== Building grendo.exe (Release) ==="));
  // One line from the error stream is enough. Its place among the other lines is not checked,
  // since the two streams have no fixed order between them.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), testing::is_stderr_line));
}

// "-Debug" is also a common parameter of PowerShell. If the value came loose from its name on the
// way, the script would bind it as a switch and lose its target folder.
TEST_P(SampleInstallation, BuildsIntoAFolderNamedLikeAParameter) {
  run_build_pipeline({sink_, root_, (root_ / "disc.iso").string(), true, "-Debug", nullptr});

  EXPECT_EQ(sink_->events().back(), (RecordingEventSink::Event{"build-complete", true}))
      << testing::log_lines(*sink_).size();
  // Looking below "-Debug" itself shows that all three scripts took the name as a folder; a
  // finished build alone would not tell where the files went.
  for (const char* product : {"default.xex", "unpacked/loaded-image.bin", "bin/grendo.exe"})
    EXPECT_TRUE(platform::path_exists(root_ / "-Debug" / product)) << product;
}

TEST_P(SampleInstallation, MissingDiscImageFailsTheExtraction) {
  build((root_ / "no such disc.iso").string(), false);

  // The exit code of the script ends up in the text of the final event, behind the name of the
  // step that failed.
  EXPECT_EQ(
      sink_->events().back(),
      (RecordingEventSink::Event{
          "build-error", "Extraction failed: extract-iso.ps1 exited with status: exit code: 1"}));
  // The path holds blanks in both the folder and the file name, so finding it whole in the message
  // shows that it reached the script as one argument.
  EXPECT_TRUE(contains(testing::log_lines(*sink_), "[stderr] ERROR: disc image not found: " +
                                                       (root_ / "no such disc.iso").string()));
  EXPECT_FALSE(platform::path_exists(root_ / "game-data" / "default.xex"));
}

// What a release ships: the game starts once the disc is extracted, without
// compiling anything.
TEST_P(SampleInstallation, ShippedExecutableMakesTheGameReadyWithoutCompiling) {
  build((root_ / "disc.iso").string(), false);
  ASSERT_EQ(sink_->events().back(), (RecordingEventSink::Event{"build-complete", true}));
  // Rules out a compiled executable, so the game started below can only be the one that came with
  // the installation.
  EXPECT_FALSE(platform::path_exists(root_ / "game-data" / "bin" / "grendo.exe"));

  // The variable hides the method of the same name from its own initialiser on, which is why the
  // call needs this->.
  testing::WatchedChild runner(this->runner(commands::Settings{}));
  ASSERT_TRUE(runner.wait_for_output("Game running")) << runner.out() << runner.err();
  // The line feed at the end makes the path match up to the end of its line, so a longer path that
  // starts the same would not pass.
  EXPECT_NE(runner.out().find(
                "Executable: " +
                (root_ / "prototype-usa/out/build/win-amd64-release/grendo.exe").string() + "\n"),
            std::string::npos)
      << runner.out();
}

TEST_P(SampleInstallation, RunnerTakesTheLaunchersParametersAndKeepsRunning) {
  build((root_ / "disc.iso").string(), true);
  commands::Settings settings;
  // The only setting changed from its default. The other values in the expected lines are the
  // defaults as the script reports them.
  settings.MouseSensitivity = 1.5;
  testing::WatchedChild runner(this->runner(settings));

  ASSERT_TRUE(runner.wait_for_output("Game running")) << runner.out() << runner.err();
  // The output alone would also fit a script that prints its report and ends, so the test asks for
  // a live process as well.
  EXPECT_TRUE(runner.running()) << runner.out() << runner.err();
  const auto out = runner.out();
  EXPECT_NE(out.find("Display: 1280x720, fullscreen False, vsync False, render scale 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Input: Controller, mouse sensitivity 1.5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Gameplay: skip intro logos True, skip cutscenes True, cutscene speed 4, "
                     "language English\n"),
            std::string::npos)
      << out;
}

// The runner's arguments as Windows PowerShell 5.1 binds them from -File: each
// "-Name:$true" reaches the script as the text "$true", which PowerShell 7
// shows when the value follows its name as an argument of its own.
Lines with_switches_as_text(const Lines& arguments) {
  Lines text;
  for (const auto& argument : arguments) {
    const auto colon = argument.find(":$");
    // "-Bloom:$true" has its colon at index 6 and becomes "-Bloom:" and "$true". The leading dash
    // is required so that a plain value holding ":$", a path for instance, is passed on whole.
    if (argument.starts_with('-') && colon != std::string::npos) {
      text.push_back(argument.substr(0, colon + 1));
      text.push_back(argument.substr(colon + 1));
    } else {
      text.push_back(argument);
    }
  }
  return text;
}

TEST_P(SampleInstallation, RunnerReadsSwitchesAsBooleansAndAsText) {
  build((root_ / "disc.iso").string(), false);
  commands::Settings settings;
  settings.Fullscreen = true;
  settings.SkipCutscenes = false;
  settings.Bloom = true;
  const auto arguments = script_arguments(commands::runner_arguments(settings, root_));
  // If no argument were split, both runs below would get the same list and their equal reports
  // would prove nothing.
  ASSERT_NE(with_switches_as_text(arguments), arguments);

  std::string reports[2];
  // The flag also serves as the index: false fills reports[0] with the switches as sent, true
  // fills reports[1] with the switches as text.
  for (const auto as_text : {false, true}) {
    testing::WatchedChild runner(powershell(
        program_, root_, "run-usa.ps1", as_text ? with_switches_as_text(arguments) : arguments));
    ASSERT_TRUE(runner.wait_for_output("Game running")) << runner.out() << runner.err();
    EXPECT_EQ(runner.err(), "");
    reports[as_text] = runner.out();
  }
  EXPECT_NE(reports[0].find("Display: 1280x720, fullscreen True, vsync False, render scale 1\n"),
            std::string::npos)
      << reports[0];
  // PowerShell counts any string that is not empty as true, so "$false" sent as text would turn
  // into True if the script did not read the word itself.
  EXPECT_NE(reports[0].find("skip intro logos True, skip cutscenes False,"), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("pause blur False, depth of field False, bloom True,"),
            std::string::npos)
      << reports[0];
  // With the first report checked above, comparing the whole output covers every line of the
  // second, including settings not named here.
  EXPECT_EQ(reports[1], reports[0]);
}

// No build comes first, so the data folder has no default.xex. The script has to end by itself, or
// run_to_end() would not get a status to compare.
TEST_P(SampleInstallation, RunnerEndsAtOnceWithoutABuiltGame) {
  const auto result = testing::run_to_end(runner(commands::Settings{}));
  EXPECT_EQ(result.status, platform::ExitStatus::exited(1));
  EXPECT_NE(result.err.find("ERROR: default.xex not found"), std::string::npos) << result.err;
}

// Only the status is checked here. The wording of the refusal is PowerShell's own and is compared
// between the two programs by the parity case RunWithAParameterItDoesNotTake.
TEST_P(SampleInstallation, RunnerRefusesAnUnknownParameter) {
  const auto result =
      testing::run_to_end(powershell(program_, root_, "run-usa.ps1", {"-RecordPerformance:$true"}));
  EXPECT_EQ(result.status, platform::ExitStatus::exited(1));
}

TEST(SampleStandIn, SaysWhatItIsWhenUsedOtherwise) {
  platform::SpawnRequest request;
  request.program = (*testing::powershell_folder(PowerShell::stand_in) / "pwsh").string();
  request.arguments = {"-NoProfile", "-Command", "Write-Output 1"};
  const auto result = testing::run_to_end(request);
  EXPECT_FALSE(result.status.success());
  EXPECT_NE(result.err.find("stand-in"), std::string::npos) << result.err;
}

// ---- Parity: every sample script, both ways, with the same arguments.

// One run of a script in a fresh world: a copy of the sample installation
// ({root}, holding disc.iso) beside an empty folder outside it ({elsewhere}).
struct ParityCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  std::string name;
  const char* script;
  Lines parameters;    // {root} and {elsewhere} are filled in
  Lines files;         // made (holding "x") before the run, under the world
  Lines removed;       // removed before the run, under the world
  std::string ending;  // "exit code: N", or "running" for a started game
};

// GoogleTest calls this to show the parameter in its messages; without it a failing case would be
// printed as raw bytes.
void PrintTo(const ParityCase& c, std::ostream* os) {
  *os << c.script << ' ' << c.name;
}

// What a run showed: both streams' lines, how it ended, and every file and
// folder of the world afterwards.
struct Outcome {
  Lines out;
  Lines err;
  // "running", the text of the exit status, or "unknown" when no status could be had.
  std::string ending;
  // Path relative to the world, mapped to the file's contents or to "(folder)". Being sorted by
  // path, two worlds compare equal whatever order the file system lists them in.
  std::map<std::string, std::string> world;
};

// Splits at line feeds and evens out what may differ between the two programs. Blank lines stay
// and a final line feed adds none: "a\n\nb\n" gives "a", "" and "b".
Lines lines_of(const std::string& text) {
  // Real PowerShell colours its own error records even into a pipe; the
  // stand-in writes the same text plain.
  static const std::regex colour("\x1b\\[[0-9;]*m");
  // Why a write failed is the system's own message, worded by .NET or by the
  // shell; the scripts' part of the line is compared.
  static const std::regex write_failure("^(ERROR: cannot write to .+?): .+$");
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further line feed find() gives npos, and min() cuts that down to the size of the
    // text. The last line is then taken whole, and start moves past the end, which ends the loop.
    const auto end = std::min(text.find('\n', start), text.size());
    auto line = std::regex_replace(text.substr(start, end - start), colour, "");
    // The colours have to be gone by now, because the pattern is anchored at "ERROR:" and an
    // escape sequence in front would keep it from matching. "ERROR: cannot write to /w/blocked:
    // Not a directory" becomes "ERROR: cannot write to /w/blocked: (the system's reason)".
    lines.push_back(std::regex_replace(line, write_failure, "$1: (the system's reason)"));
    start = end + 1;
  }
  return lines;
}

// With the world at /tmp/w, "{root}/disc.iso" becomes "/tmp/w/installation/disc.iso". Text without
// a placeholder comes back as it was.
std::string filled_in(std::string text, const std::filesystem::path& world) {
  for (const auto& [placeholder, folder] :
       {std::pair{"{root}", "installation"}, std::pair{"{elsewhere}", "elsewhere"}}) {
    // Each search starts again from the front, so the loop ends only because the folder put in
    // holds no placeholder itself.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
      text.replace(at, std::string_view(placeholder).size(), (world / folder).string());
  }
  return text;
}

// Runs one case with either PowerShell and records what it left behind. The test compares two such
// records, so run() has to give both programs exactly the same start.
class ScriptParity : public ::testing::TestWithParam<ParityCase> {
 protected:
  // The folder of the chosen PowerShell is used unchecked, so the caller must know that it exists;
  // the test asks for the real one before its first call.
  Outcome run(PowerShell which) {
    const auto folder = testing::powershell_folder(which);
    const auto world = temp_ / "world";
    // Both runs use the same path, one after the other, so that paths in their output compare
    // equal. The first run's world has to go completely, or its products would be there for the
    // second.
    std::filesystem::remove_all(world);
    std::filesystem::create_directories(world);
    std::filesystem::copy(testing::source_folder() / "sample", world / "installation",
                          std::filesystem::copy_options::recursive);
    write_text(world / "installation" / "disc.iso", "not really a disc image\n");
    std::filesystem::create_directories(world / "elsewhere");
    const auto& param = GetParam();
    for (const auto& file : param.files)
      write_text(world / filled_in(file, world), "x");
    // remove_all() takes a path that does not exist without an error, so a misspelt entry shows
    // only through the case's ending.
    for (const auto& gone : param.removed)
      std::filesystem::remove_all(world / filled_in(gone, world));
    Lines parameters;
    for (const auto& parameter : param.parameters)
      parameters.push_back(filled_in(parameter, world));

    Outcome outcome;
    {
      testing::WatchedChild script(
          powershell(*folder / "pwsh", world / "installation", param.script, parameters));
      // The result is not looked at, since most cases end without a game. The line feed in front
      // asks for the text at the start of a line, after earlier output.
      script.wait_for_output("\nGame running");
      if (script.running()) {
        // Noted before the child is stopped: the status that follows from stop() comes from the
        // test and says nothing about the script.
        outcome.ending = "running";
        script.stop();
      }
      const auto status = script.finish();
      if (outcome.ending.empty())
        outcome.ending = status ? platform::exit_status_text(*status) : "unknown";
      // Read only after finish(), so that lines written just before the end are not missed.
      outcome.out = lines_of(script.out());
      outcome.err = lines_of(script.err());
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world)) {
      const auto name = entry.path().lexically_relative(world).string();
      // Contents are compared as well as names, so a product written with different text counts as
      // a difference.
      outcome.world[name] = entry.is_directory() ? "(folder)" : testing::read_text(entry.path());
    }
    return outcome;
  }

  TempDir temp_;
};

TEST_P(ScriptParity, StandInShowsWhatTheScriptDoes) {
  if (!testing::powershell_folder(PowerShell::real))
    GTEST_SKIP() << no_powershell;
  const auto real = run(PowerShell::real);
  const auto stand_in = run(PowerShell::stand_in);

  // Two programs that fail in the same wrong way would still agree with each other. Holding the
  // real one to the table keeps each case about what its name says.
  EXPECT_EQ(real.ending, GetParam().ending) << "the case no longer shows what it was made for";
  EXPECT_EQ(stand_in.out, real.out);
  EXPECT_EQ(stand_in.err, real.err);
  EXPECT_EQ(stand_in.ending, real.ending);
  EXPECT_EQ(stand_in.world, real.world);
}

// Written relative to the world, not to the installation, as the removed list needs it.
const std::string shipped_executable =
    "installation/prototype-usa/out/build/win-amd64-release/grendo.exe";

// The launcher's arguments for the runner with every setting changed and every
// string one hard to pass on (a value that looks like a parameter, quotes,
// PowerShell's own syntax, non-Latin letters).
const Lines every_setting_changed = {"-WindowSize:",
                                     "-Fullscreen",
                                     "-Fullscreen:$true",
                                     "-VSync:$true",
                                     "-RenderScale",
                                     "4294967295",
                                     "-PostEffect:",
                                     "$(exit 3)",
                                     "-Upscaler:",
                                     "`$PSHOME`",
                                     "-RenderingPath:",
                                     "\"quoted\" 'twice'",
                                     "-FrameRateMode:",
                                     "--",
                                     "-InputMode:",
                                     "a;b & c | d",
                                     "-MouseSensitivity",
                                     "-2.5",
                                     "-SkipIntroLogos:$false",
                                     "-SkipCutscenes:$false",
                                     "-CutsceneSpeed",
                                     "0",
                                     "-GameDataRoot:",
                                     "{elsewhere}/-Debug ゲーム $(data)",
                                     "-Language:",
                                     "–Language",
                                     "-StepFix:$true",
                                     "-AnimSpeedFix:$true",
                                     "-DtSmoothing:$true",
                                     "-FovScale",
                                     "0.30000000000000004",
                                     "-PauseBlur:$true",
                                     "-DepthOfField:$true",
                                     "-Bloom:$true",
                                     "-Configuration:",
                                     "-Configuration:"};

// This and the lists above have to stay before the table: objects of one file are initialised in
// order, and the table copies them.
const Lines default_runner = velmoria::testing::default_runner_setting_arguments();

// Each entry gives the name, script, parameters, files to make, paths to remove and the ending. An
// ending of 2 belongs to requests the scripts refuse as such, an empty disc path or an unknown
// configuration; missing input, blocked folders and arguments that cannot be bound end with 1. The
// blocked cases put a file where a folder is needed. A case that should reach the game has to list
// default.xex, while a refusal of a parameter needs no files.
const ParityCase parity_cases[] = {
    {"ExtractAsTheLauncherAsks",
     "extract-iso.ps1",
     {"-IsoPath:", "{root}/disc.iso", "-OutputDir:", "game-data"},
     {},
     {},
     "exit code: 0"},
    {"ExtractWithNameAndValueApart",
     "extract-iso.ps1",
     {"-IsoPath", "disc.iso", "-OutputDir", "game-data"},
     {},
     {},
     "exit code: 0"},
    {"ExtractIntoTheInstallationItself",
     "extract-iso.ps1",
     {"-IsoPath:", "disc.iso", "-OutputDir:", ""},
     {},
     {},
     "exit code: 0"},
    {"ExtractIntoAFolderWithAHardName",
     "extract-iso.ps1",
     {"-IsoPath:", "-disc.iso", "-OutputDir:", "{elsewhere}/-OutputDir: $(x) `y; 'q' \"d\" ゲーム"},
     {"installation/-disc.iso"},
     {},
     "exit code: 0"},
    {"ExtractWithoutTheDisc",
     "extract-iso.ps1",
     {"-IsoPath:", "{root}/no such disc.iso", "-OutputDir:", "game-data"},
     {},
     {},
     "exit code: 1"},
    {"ExtractWithoutADiscGiven",
     "extract-iso.ps1",
     {"-IsoPath:", "", "-OutputDir:", "game-data"},
     {},
     {},
     "exit code: 2"},
    {"ExtractBelowAFile",
     "extract-iso.ps1",
     {"-IsoPath:", "disc.iso", "-OutputDir:", "blocked/game-data"},
     {"installation/blocked"},
     {},
     "exit code: 1"},
    {"UnpackAfterExtraction",
     "unpack-xex-usa.ps1",
     {"-GameDataRoot:", "game-data"},
     {"installation/game-data/default.xex"},
     {},
     "exit code: 0"},
    {"UnpackWithoutExtraction",
     "unpack-xex-usa.ps1",
     {"-GameDataRoot:", "game-data"},
     {},
     {},
     "exit code: 1"},
    {"UnpackWhereAFileBlocksTheFolder",
     "unpack-xex-usa.ps1",
     {"-GameDataRoot:", "game-data"},
     {"installation/game-data/default.xex", "installation/game-data/unpacked"},
     {},
     "exit code: 1"},
    {"BuildRelease",
     "build-usa.ps1",
     {"-Configuration", "Release", "-GameDataRoot:", "game-data"},
     {"installation/game-data/unpacked/loaded-image.bin"},
     {},
     "exit code: 0"},
    {"BuildDebugElsewhere",
     "build-usa.ps1",
     {"-Configuration", "Debug", "-GameDataRoot:", "{elsewhere}"},
     {"elsewhere/unpacked/loaded-image.bin"},
     {},
     "exit code: 0"},
    {"BuildAnUnknownConfiguration",
     "build-usa.ps1",
     {"-Configuration", "Profile", "-GameDataRoot:", "game-data"},
     {"installation/game-data/unpacked/loaded-image.bin"},
     {},
     "exit code: 2"},
    {"BuildWithoutTheUnpackedImage",
     "build-usa.ps1",
     {"-Configuration", "Release", "-GameDataRoot:", "game-data"},
     {},
     {},
     "exit code: 1"},
    {"RunTheShippedGame",
     "run-usa.ps1",
     default_runner,
     {"installation/game-data/default.xex"},
     {},
     "running"},
    {"RunWithEverySettingChanged",
     "run-usa.ps1",
     every_setting_changed,
     {"elsewhere/-Debug ゲーム $(data)/default.xex",
      "elsewhere/-Debug ゲーム $(data)/bin/grendo.exe"},
     {},
     "running"},
    {"RunWithoutGameData", "run-usa.ps1", default_runner, {}, {}, "exit code: 1"},
    {"RunWithoutAnExecutable",
     "run-usa.ps1",
     default_runner,
     {"installation/game-data/default.xex"},
     {shipped_executable},
     "exit code: 1"},
    {"RunWithAParameterItDoesNotTake",
     "run-usa.ps1",
     {"-RecordPerformance:$true"},
     {},
     {},
     "exit code: 1"},
    {"RunWithSwitchesAsWindowsPowerShellPassesThem",
     "run-usa.ps1",
     {"-Fullscreen:", "$true", "-VSync:", "$FALSE", "-SkipIntroLogos:", "True",
      "-SkipCutscenes:", "false", "-StepFix:", "TRUE", "-Bloom:", "$True", "-PauseBlur:False"},
     {"installation/game-data/default.xex"},
     {},
     "running"},
    {"RunWithASwitchThatIsNeitherTrueNorFalse",
     "run-usa.ps1",
     {"-Bloom:maybe"},
     {},
     {},
     "exit code: 1"},
    {"RunWithSwitchesThatAreNeitherAsText",
     "run-usa.ps1",
     {"-VSync:", "1", "-Fullscreen:", "$(exit 3)", "-RenderScale", "2"},
     {"installation/game-data/default.xex"},
     {},
     "exit code: 1"},
    {"RunWithASwitchWithoutItsValue", "run-usa.ps1", {"-Bloom"}, {}, {}, "exit code: 1"},
    {"RunWithANegativeWholeNumber", "run-usa.ps1", {"-RenderScale", "-1"}, {}, {}, "exit code: 1"},
    {"RunWithANumberThatIsNone", "run-usa.ps1", {"-FovScale", "wide"}, {}, {}, "exit code: 1"},
    {"RunWithAValueWithoutItsName", "run-usa.ps1", {"1280x720"}, {}, {}, "exit code: 1"},
    {"RunWithANameWithoutItsValue", "run-usa.ps1", {"-WindowSize"}, {}, {}, "exit code: 1"},
};

// Makes one test for each entry, so a new row in the table is enough to add a case.
INSTANTIATE_TEST_SUITE_P(SampleScripts, ScriptParity, ::testing::ValuesIn(parity_cases),
                         testing::case_name<ParityCase>);

}  // namespace
}  // namespace velmoria::build
