// Deciding the web view's browser arguments and mode once at start, and applying them.
#include "app/webview_environment.hpp"

#include <algorithm>

#include "diagnostics/diagnostic_log.hpp"
#include "platform/files.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/rules/webview_tuning.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::app {
namespace {

using platform::ascii_lower;

std::string trim(std::string_view text) {
  return std::string(platform::trim_white_space(text));
}

// Drops a carriage return only when a newline followed it: "nogpu\r\nnotes" gives "nogpu", while
// text without any newline is returned whole.
std::string first_line(std::string_view content) {
  std::string_view line = content.substr(0, content.find('\n'));
  if (line.size() < content.size() && line.ends_with('\r'))
    line.remove_suffix(1);
  return std::string(line);
}

bool chromium_log_requested(const WebViewInputs& inputs) {
  // Only the exact value "1" turns the log on; "true" or "yes" does not. The switch below works
  // without the variable.
  if (inputs.chromium_log_variable == "1")
    return true;
  return std::ranges::any_of(inputs.command_line, [](const std::string& argument) {
    return platform::equals_ignoring_ascii_case(argument, "--chromium-log");
  });
}

}  // namespace

// Works from the inputs alone, touching neither environment nor files, so the same inputs give the
// same result. prepare_webview_environment gathers them and applies what is decided here.
WebViewEnvironment decide_webview_environment(const WebViewInputs& inputs) {
  const bool chromium_log = chromium_log_requested(inputs);
  std::string log_arguments;
  if (chromium_log) {
    std::string path = inputs.chromium_log_path;
    // Turns C:\App\launcher.log into C:/App/launcher.log for the browser's command line.
    std::ranges::replace(path, '\\', '/');
    log_arguments = " --enable-logging --log-file=" + path;
  }

  std::string source;
  // A variable holding only white space counts as unset and leaves the choice to the file's first
  // line.
  if (inputs.mode_variable && !trim(*inputs.mode_variable).empty()) {
    source = *inputs.mode_variable;
  } else {
    source = first_line(inputs.mode_file_content);
  }
  // Trimming and lowering let " NoGPU " match "nogpu".
  std::string mode = ascii_lower(trim(source));
  if (mode.empty())
    mode = "full";

  std::string arguments;
  if (mode == "nogpu") {
    arguments = std::string(base_browser_arguments) + " --disable-gpu" + log_arguments;
  } else if (mode == "noa11y") {
    arguments = std::string(base_browser_arguments) +
                " --disable-renderer-accessibility --disable-features=UiaProvider" + log_arguments;
  } else if (mode == "minimal") {
    arguments = "--disable-features=CalculateNativeWinOcclusion" + log_arguments;
  } else if (mode == "none") {
    // This mode adds no arguments of its own, so the space that normally separates the log
    // arguments is trimmed off.
    arguments = trim(log_arguments);
  } else {
    // Takes "full" and any unknown name. An unknown name is still returned as the mode, so the log
    // and the tuning lookup see it as it was given.
    arguments = std::string(base_browser_arguments) + log_arguments;
  }

  // Arguments already in the environment are kept and go after the launcher's own.
  const std::string inherited = inputs.inherited_arguments.value_or("");
  if (!inherited.empty())
    arguments += " " + inherited;
  return {mode, arguments, chromium_log};
}

WebViewEnvironment prepare_webview_environment(const std::filesystem::path& executable_folder,
                                               const std::filesystem::path& chromium_log_path) {
  WebViewInputs inputs;
  // Has to be read before set_env below overwrites the same variable, or the inherited arguments
  // would be lost.
  inputs.inherited_arguments = platform::get_env(std::string(browser_arguments_variable));
  inputs.chromium_log_variable = platform::get_env("VELMORIA_CHROMIUM_LOG");
  inputs.command_line = platform::command_line_arguments();
  // The file is read in every case, also when the variable decides.
  if (auto content = platform::read_file(executable_folder / "webview-mode.txt");
      content && platform::is_valid_utf8(*content)) {
    // A file that cannot be read or is not valid UTF-8 is passed over without a record, and the
    // start goes on.
    inputs.mode_file_content = std::move(*content);
  }
  inputs.mode_variable = platform::get_env("VELMORIA_WEBVIEW_MODE");
  inputs.chromium_log_path = platform::path_to_utf8(chromium_log_path);

  const WebViewEnvironment environment = decide_webview_environment(inputs);
  diagnostics::log_main("WebView mode: " + environment.mode);
  // WebView2 takes its extra arguments from this variable when its environment is created, so it
  // must be set before the shell runs.
  platform::set_env(std::string(browser_arguments_variable), environment.arguments);
  diagnostics::log_main("Set WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS: " + environment.arguments);

  // WebKitGTK takes no browser arguments: the mode and the log reach it here.
  const auto prepared = platform::prepare_webview_processes(
      platform::webview_tuning_for_mode(environment.mode),
      environment.chromium_log ? std::optional(chromium_log_path) : std::nullopt);
  // A failure here is only recorded; the decided environment is still returned and the start
  // continues.
  if (!prepared) {
    diagnostics::log_main("Cannot write the Chromium log to " +
                          platform::path_to_utf8(chromium_log_path) + ": " + prepared.error());
  }
  return environment;
}

}  // namespace velmoria::app
