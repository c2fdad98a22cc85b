// The web view's environment for this start: mode, browser arguments, Chromium log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::app {

inline constexpr std::string_view browser_arguments_variable =
    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// The nine switches every full-featured mode starts with.
inline constexpr std::string_view base_browser_arguments =
    "--use-angle=warp --disable-direct-composition-video-overlays --disable-gpu-watchdog "
    "--disable-renderer-code-integrity --disable-webgpu "
    "--disable-features=CalculateNativeWinOcclusion,OptimizationGuideModelDownloading,"
    "OptimizationHints,Dawn,Graphite --disable-backgrounding-occluded-windows "
    "--disable-background-timer-throttling --disable-renderer-backgrounding";

// Everything the browser arguments are decided from, gathered once per start.
struct WebViewInputs {
  std::optional<std::string> inherited_arguments;    // WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS
  std::optional<std::string> chromium_log_variable;  // VELMORIA_CHROMIUM_LOG
  std::optional<std::string> mode_variable;          // VELMORIA_WEBVIEW_MODE
  std::string mode_file_content;  // webview-mode.txt; empty when missing or unreadable
  std::vector<std::string> command_line;
  std::string chromium_log_path;  // the log file's path as text
};

struct WebViewEnvironment {
  std::string mode;       // normalised; an unknown word is kept as it is
  std::string arguments;  // the final value of the variable
  bool chromium_log = false;
};

WebViewEnvironment decide_webview_environment(const WebViewInputs& inputs);

// Reads the inputs (environment, command line, webview-mode.txt in the
// executable folder), sets the variable in this process's environment, writes
// the two diagnostic records, and readies the Linux web view's processes for
// the mode and the Chromium log. Returns what it decided.
WebViewEnvironment prepare_webview_environment(const std::filesystem::path& executable_folder,
                                               const std::filesystem::path& chromium_log_path);

}  // namespace velmoria::app
