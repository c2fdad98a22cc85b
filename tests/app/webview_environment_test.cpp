// Also built into the Windows test program and run under Wine.
// The web view environment decided from the variable, the mode file and the command line.
#include "app/webview_environment.hpp"

#include <gtest/gtest.h>

namespace velmoria::app {
namespace {

const std::string base(base_browser_arguments);
// The leading space lets the switches be appended directly to other arguments. The path is the one
// from inputs() with its backslashes turned into forward slashes, and it stands unquoted although
// it contains a blank.
const std::string log_switch =
    " --enable-logging --log-file=C:/Games/My Launcher/launcher-chromium.log";

struct Case {
  std::string name;
  WebViewInputs inputs;
  std::string mode;
  std::string arguments;
};

// The parameters are ordered by how the cases use them, while the returned values follow the
// member order of WebViewInputs. The first three share one type, so swapping them would still
// compile and quietly test the wrong input.
WebViewInputs inputs(std::optional<std::string> mode_variable, std::string file,
                     std::vector<std::string> command_line = {"launcher.exe"},
                     std::optional<std::string> log_variable = std::nullopt,
                     std::optional<std::string> inherited = std::nullopt) {
  return {std::move(inherited),     std::move(log_variable),
          std::move(mode_variable), std::move(file),
          std::move(command_line),  "C:\\Games\\My Launcher\\launcher-chromium.log"};
}

TEST(WebViewEnvironment, BaseArgumentsAreTheNineSwitches) {
  // Length and number of blanks together pin the constant: eight separators make nine switches,
  // and a changed character count reveals an accidental edit.
  EXPECT_EQ(base.size(), 359u);
  EXPECT_EQ(std::count(base.begin(), base.end(), ' '), 8);
}

TEST(WebViewEnvironment, DecidesModeAndArguments) {
  // A mode word is trimmed and put in lower case, so "  NoGPU \t" becomes "nogpu", and a blank
  // variable counts as unset. With "none" the log switch loses its leading space, but an inherited
  // value keeps its own, giving " --lang=de": that value is added after the trimming. The log
  // variable is compared exactly, so " 1" leaves logging off, while the switch ignores case.
  const std::vector<Case> cases = {
      {"nothing configured", inputs(std::nullopt, ""), "full", base},
      {"variable word with blanks", inputs("  NoGPU \t", ""), "nogpu", base + " --disable-gpu"},
      {"blank variable falls back to the file's first CRLF line",
       inputs("   ", "minimal\r\nnogpu\r\n"), "minimal",
       "--disable-features=CalculateNativeWinOcclusion"},
      {"variable wins over the file", inputs("noa11y", "minimal\n"), "noa11y",
       base + " --disable-renderer-accessibility --disable-features=UiaProvider"},
      {"empty first line means full", inputs(std::nullopt, "\nnogpu\n"), "full", base},
      {"file without line feed", inputs(std::nullopt, " None "), "none", ""},
      {"unknown word is kept but acts as full", inputs("fancy", ""), "fancy", base},
      {"none with the log switch is trimmed", inputs("none", "", {"x", "--Chromium-Log"}), "none",
       log_switch.substr(1)},
      {"log on by variable", inputs(std::nullopt, "", {"x"}, "1"), "full", base + log_switch},
      {"log variable must be exactly 1", inputs(std::nullopt, "", {"x"}, " 1"), "full", base},
      {"log variable true is off", inputs(std::nullopt, "", {"x"}, "true"), "full", base},
      {"log off variable but on by switch",
       inputs(std::nullopt, "", {"x", "--CHROMIUM-LOG"}, "true"), "full", base + log_switch},
      {"log switch must match whole", inputs(std::nullopt, "", {"x", "--chromium-log=1"}), "full",
       base},
      {"minimal with log", inputs("minimal", "", {"x"}, "1"), "minimal",
       "--disable-features=CalculateNativeWinOcclusion" + log_switch},
      {"inherited value kept behind ours",
       inputs(std::nullopt, "", {"x"}, std::nullopt, "--lang=de"), "full", base + " --lang=de"},
      {"inherited value behind an empty none", inputs("none", "", {"x"}, std::nullopt, "--lang=de"),
       "none", " --lang=de"},
      {"empty inherited value adds nothing", inputs(std::nullopt, "", {"x"}, std::nullopt, ""),
       "full", base},
  };
  for (const auto& c : cases) {
    const auto decided = decide_webview_environment(c.inputs);
    // An unknown word is reported as the mode although its arguments are those of full, so both
    // results need their own check.
    EXPECT_EQ(decided.mode, c.mode) << c.name;
    EXPECT_EQ(decided.arguments, c.arguments) << c.name;
  }
}

}  // namespace
}  // namespace velmoria::app
