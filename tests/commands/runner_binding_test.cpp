// How PowerShell binds what the launcher passes to the runner: the launcher's
// own request for the sample installation's run-usa.ps1, with settings whose
// text is hard to pass on. Every value must arrive as it is stored, and none
// of it may run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/game_launch.hpp"
#include "commands/settings.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

using testing::PowerShell;
using Lines = std::vector<std::string>;

// Each case edits a default Settings record, which becomes both the launcher's own request to the
// sample runner and the report expected back, so the two can differ only by what was lost or
// altered on the way. The fixture first builds a private copy of the sample installation and puts
// the PowerShell under test first on the path. The test then waits for the runner's last line,
// stops it and compares the whole output. Last it searches the temporary folder for a file named
// `ran`, which the texts written as code would create if PowerShell evaluated them.
struct BindingCase {
  std::string name;
  // Changes the default settings; `elsewhere` is a folder outside the installation.
  std::function<void(Settings&, const std::filesystem::path& elsewhere)> change;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing case would show as a dump of the struct's bytes.
void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << c.name;
}

// A folder value on its own, relative to the installation as users type it.
BindingCase folder(std::string name, std::string value) {
  // The text is captured by value because the function is kept in `binding_cases` and runs long
  // after this call has returned.
  return {std::move(name), [value](Settings& settings, const std::filesystem::path&) {
            settings.GameDataRoot = value;
          }};
}

// Text that PowerShell would run, were it ever evaluated: it leaves a file.
const std::string leaves_a_file = "$(New-Item -ItemType File -Path ran)";

// Must stay below `leaves_a_file`: globals of one source file are initialised from top to bottom,
// and the entries copy that text. The names become part of test names, so they have to be unique
// and free of spaces and punctuation.
const BindingCase binding_cases[] = {
    {"Defaults", [](Settings&, const std::filesystem::path&) {}},
    {"EverySettingChanged",
     [](Settings& s, const std::filesystem::path&) {
       s.WindowSize = "2560x1440";
       s.Fullscreen = true;
       s.RenderScale = 2;
       s.RenderingPath = "D3D12";
       s.FrameRateMode = "60";
       s.VSync = true;
       s.PostEffect = "film grain";
       s.Upscaler = "fsr";
       s.SkipIntroLogos = false;
       s.SkipCutscenes = false;
       s.CutsceneSpeed = 10;
       s.InputMode = "KeyboardMouse";
       // A negative number starts with a dash, as a parameter name does, so it has to be bound as
       // the value and come back as a number.
       s.MouseSensitivity = -2.5;
       s.GameDataRoot = "data/usa";
       s.Configuration = "Debug";
       s.Language = "Español";
       s.StepFix = true;
       s.AnimSpeedFix = true;
       s.DtSmoothing = true;
       s.FovScale = 1.25;
       s.PauseBlur = true;
       s.DepthOfField = true;
       s.Bloom = true;
     }},
    {"LargestWholeNumbers",
     [](Settings& s, const std::filesystem::path&) {
       // 4294967295 is 2^32 - 1, the largest value the settings accept. It does not fit a signed
       // 32-bit integer, so a parameter of that type could not take it.
       s.RenderScale = 4294967295U;
       s.CutsceneSpeed = 0;
     }},
    folder("FolderNamedLikeACommonParameter", "-Debug"),
    folder("FolderNamedLikeItsOwnParameter", "-GameDataRoot"),
    folder("FolderNamedLikeASwitchWithItsValue", "-Bloom:$true"),
    folder("FolderBeginningWithAnEnDash", "\u2013Language"),
    folder("FolderOfDashes", "--"),
    folder("FolderWithSpaces", "my games/grendo usa"),
    folder("FolderWithQuotes", "\"double\" and 'single'"),
    folder("FolderWithASemicolon", "a; New-Item -ItemType File -Path ran"),
    folder("FolderWithASubexpression", leaves_a_file),
    folder("FolderWithBackticks", "`$env:HOME` `n"),
    folder("FolderNamedTrue", "$true"),
    folder("FolderWithWildcards", "[ab]*?"),
    folder("FolderInOtherScripts", "ゲーム/Ünïcödé/данные"),
    {"AbsoluteFolderOutsideNamedLikeAParameter",
     [](Settings& s, const std::filesystem::path& elsewhere) {
       // Only the last path component starts with a dash here, while in the folder cases above the
       // dash is the first character of the stored value.
       s.GameDataRoot = (elsewhere / "-Verbose").string();
     }},
    {"EveryTextSettingLooksLikeAParameterOrCode",
     [](Settings& s, const std::filesystem::path&) {
       // Bound as a parameter, this text would switch on another setting, and the report would
       // show both a wrong size and a wrong fullscreen value.
       s.WindowSize = "-Fullscreen:$true";
       s.PostEffect = leaves_a_file;
       s.Upscaler = "-Upscaler:";
       s.RenderingPath = "-ErrorAction";
       s.FrameRateMode = "-";
       // Run as code, this would end the script before it prints the line the test waits for.
       s.InputMode = "; exit 3";
       // An em dash. PowerShell takes it, like the en dash, for the dash that begins a parameter
       // name.
       s.Language = "\u2014Bloom";
       s.Configuration = "`$(exit 4)`";
     }},
};

using BindingParam = std::tuple<PowerShell, BindingCase>;

class RunnerBinding : public ::testing::TestWithParam<BindingParam> {
 protected:
  // Only works out the paths. The folders are made in SetUp, once it is known that the test is not
  // skipped.
  RunnerBinding() : root_(temp_ / "installation"), elsewhere_(temp_ / "elsewhere") {}

  void SetUp() override {
    const auto folder = testing::powershell_folder(std::get<0>(GetParam()));
    if (!folder)
      GTEST_SKIP() << "no PowerShell on this machine (tools/install-deps.sh installs it where "
                      "the .NET SDK is)";
    // Held in an optional because the folder is known only at this point; the change to the path
    // lasts as long as the fixture object.
    first_on_path_.emplace(*folder);
    std::filesystem::copy(testing::source_folder() / "sample", root_,
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(elsewhere_);
  }

  // Declared before `root_` and `elsewhere_`, which are built from it in the constructor. Members
  // are initialised in declaration order, so moving it down would read an unbuilt object.
  testing::TempDir temp_;
  std::filesystem::path root_;
  std::filesystem::path elsewhere_;
  std::optional<testing::FirstOnPath> first_on_path_;
};

// PowerShell turns a boolean into text with a capital letter, and the report is compared exactly.
std::string yes_no(bool value) {
  return value ? "True" : "False";
}

// What the sample runner reports when every value arrived as stored.
Lines report_of(const Settings& s, const std::filesystem::path& game_data,
                const std::filesystem::path& executable) {
  return {
      "=== Starting Grendo (sample installation) ===",
      "Game data folder: " + game_data.string(),
      "Executable: " + executable.string(),
      "Display: " + s.WindowSize + ", fullscreen " + yes_no(s.Fullscreen) + ", vsync " +
          yes_no(s.VSync) + ", render scale " + std::to_string(s.RenderScale),
      "Rendering: " + s.RenderingPath + ", frame rate " + s.FrameRateMode + ", upscaler " +
          s.Upscaler + ", post effect " + s.PostEffect,
      "Input: " + s.InputMode + ", mouse sensitivity " + runner_float_text(s.MouseSensitivity),
      "Gameplay: skip intro logos " + yes_no(s.SkipIntroLogos) + ", skip cutscenes " +
          yes_no(s.SkipCutscenes) + ", cutscene speed " + std::to_string(s.CutsceneSpeed) +
          ", language " + s.Language,
      "Fixes: step " + yes_no(s.StepFix) + ", animation speed " + yes_no(s.AnimSpeedFix) +
          ", frame time smoothing " + yes_no(s.DtSmoothing) + ", field of view scale " +
          runner_float_text(s.FovScale),
      "Effects: pause blur " + yes_no(s.PauseBlur) + ", depth of field " + yes_no(s.DepthOfField) +
          ", bloom " + yes_no(s.Bloom) + ", configuration " + s.Configuration,
      "Game running; this stand-in ends by itself after 60 seconds.",
  };
}

// A final line break adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives no lines.
Lines lines_of(const std::string& text) {
  Lines lines;
  for (std::size_t start = 0; start < text.size();) {
    // Without a further line break `find` returns npos, the largest value, so `min` picks the end
    // of the text and the loop stops after this line.
    const auto end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_P(RunnerBinding, EveryValueArrivesAsStoredAndNoneRuns) {
  Settings settings;
  std::get<1>(GetParam()).change(settings, elsewhere_);
  // The argument may be relative or absolute, while the runner reports the full path, so a
  // relative one is joined to the installation before it is compared.
  const std::filesystem::path argument = game_data_argument(settings.GameDataRoot, root_);
  const auto game_data = argument.is_absolute() ? argument : root_ / argument;
  testing::write_text(game_data / "default.xex", "x");

  // The launcher's own request, with the output the test reads.
  auto request = runner_request(settings, root_, std::nullopt);
  // With no input to read, the runner cannot sit waiting for an answer.
  request.stdin_stream = platform::Stdio::null();
  testing::WatchedChild runner(request);
  // This is the last line of the expected report, so everything before it has been printed by the
  // time the runner is stopped.
  ASSERT_TRUE(runner.wait_for_output("Game running")) << runner.out() << runner.err();
  EXPECT_TRUE(runner.running());
  runner.stop();
  runner.finish();

  // Whole lists are compared, so an extra, missing or reordered line fails as surely as a wrong
  // value.
  EXPECT_EQ(lines_of(runner.out()),
            report_of(settings, game_data,
                      root_ / "prototype-usa/out/build/win-amd64-release/grendo.exe"))
      << runner.err();
  EXPECT_EQ(runner.err(), "");
  // The search covers the installation and the folder outside it, since both lie under `temp_`.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.path()))
    EXPECT_NE(entry.path().filename(), "ran") << "something ran: " << entry.path();
}

// Combine pairs every case with both kinds of PowerShell; the name joins the two, so a failure
// tells which one bound a value differently.
INSTANTIATE_TEST_SUITE_P(SampleRunner, RunnerBinding,
                         ::testing::Combine(::testing::Values(PowerShell::real,
                                                              PowerShell::stand_in),
                                            ::testing::ValuesIn(binding_cases)),
                         [](const ::testing::TestParamInfo<BindingParam>& binding) {
                           return std::get<1>(binding.param).name + "_" +
                                  testing::name_of(std::get<0>(binding.param));
                         });

}  // namespace
}  // namespace velmoria::commands
