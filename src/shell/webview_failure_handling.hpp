// Portable web view failure handling with injected effects, used by both shells.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/process_effects.hpp"
#include "platform/process.hpp"
#include "platform/webview_host.hpp"

namespace velmoria::shell {

// On-screen-display overlay software known to break the web view, in the order
// they are looked for.
inline constexpr std::array<std::string_view, 3> overlay_image_names = {
    "RTSS.exe", "MSIAfterburner.exe", "RTSSHooksLoader64.exe"};

// The boxes' texts are the "webView.overlayCaption" / "webView.overlayGuidance"
// and "webView.giveUpCaption" / "webView.giveUp" native texts.
inline constexpr std::chrono::milliseconds recovery_delay{500};

// What a process failure of a kind leads to, besides the crash report that
// every failure starts.
enum class FailureAction { none, reload, recover };

// The kind's name as the failure record writes it ("OTHER" for numbers outside
// the known kinds) and its action.
std::string_view failure_kind_name(std::int32_t kind);
FailureAction failure_action(std::int32_t kind);

// Asks tasklist whether a process with that image name runs. Only standard
// output is looked at; standard error is captured so it stays off the console.
platform::SpawnRequest tasklist_request(std::string_view image_name);

// Whether tasklist's output names the image, letter case ignored. The exit
// status says nothing useful, so only the text counts.
bool tasklist_names_process(std::string_view output, std::string_view image_name);

// The next launcher of the chain: this executable, no arguments, everything
// inherited, and the relaunch counter set to `attempt`.
platform::SpawnRequest relaunch_request(const std::filesystem::path& executable,
                                        std::uint32_t attempt);

// What the handlers and the recovery do to the world besides the process
// effects (log, sleep, threads, the warning box, exit); tests replace it.
struct WebViewFailureEffects : diagnostics::ProcessEffects {
  // Runs a child to its end: its standard output, or why it could not start.
  std::function<std::expected<std::string, std::string>(const platform::SpawnRequest&)>
      run_for_output;
  std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
  std::function<std::optional<std::string>(const std::string&)> get_env;
  // Starts the next launcher and lets it go; whether it started is not asked.
  std::function<void(const platform::SpawnRequest&)> relaunch;
  std::function<void()> crash_report;  // real: commands::report_crash_events
};
WebViewFailureEffects system_webview_failure_effects();

// Writes the engine's version record and sets the host's three handlers:
// process failures (crash report, then reload or recovery by kind), keys (F5
// reloads natively and is kept from the page; every key-down is logged) and
// completed navigations (logged, then the web view is shown).
void install_webview_failure_handlers(
    platform::WebViewHost& host, WebViewFailureEffects effects = system_webview_failure_effects());

// The body of the recovery thread after the browser process has exited: either
// explains an overlay and ends with 1, gives up after the relaunch limit and
// ends with 1, or starts the next launcher and ends with 0. With the real
// effects it does not return.
void run_recovery(const WebViewFailureEffects& effects);

// WebKitGTK has no browser process of its own: the only process that can die
// under the page is the web process, and the shell reports that as a renderer
// exit, which reloads. A web process that dies again before a navigation has
// succeeded since it last died cannot even show the page, and reloading it
// would loop for ever; that death is reported as the browser process exiting,
// so the recovery path (overlay check, bounded relaunches) takes over. Our own
// mapping; the Windows web view reports its kinds itself.
class WebProcessFailureClassifier {
 public:
  // Only a successful navigation proves the web process can show the page; a
  // load that the death itself cut short ends as a failed one.
  void on_navigation_completed(const platform::NavigationResult& result);
  // The kind to report for a termination of the web process.
  platform::ProcessFailedKind classify_termination();

 private:
  bool died_since_successful_navigation_ = false;
};

}  // namespace velmoria::shell
