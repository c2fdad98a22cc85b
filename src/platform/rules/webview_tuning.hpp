// Web view modes on Linux: the tuning a mode asks of WebKitGTK, portable and unit-tested.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// What a web view mode asks of the Linux web view (WebKitGTK). A field left
// true keeps WebKitGTK's own default; false turns the thing off.
struct WebViewTuning {
  bool gpu_compositing = true;  // false: hardware-acceleration policy "never"
  bool dmabuf_renderer = true;  // false: WEBKIT_DISABLE_DMABUF_RENDERER=1
  bool accessibility = true;    // false: web process off the accessibility bus, no GTK bridge
  bool webgl = true;

  bool operator==(const WebViewTuning&) const = default;
};

// The tuning of a normalised mode ("full", "nogpu", "noa11y", "minimal",
// "none"); any other word is tuned like "full", as it is on Windows.
WebViewTuning webview_tuning_for_mode(std::string_view mode);

struct EnvironmentVariable {
  std::string name;
  std::string value;

  bool operator==(const EnvironmentVariable&) const = default;
};

// The variables through which WebKitGTK and GTK take the tuning. They read
// them once, when the toolkit and the first web process start, so they are
// set at process start; the web processes inherit them.
std::vector<EnvironmentVariable> webview_tuning_environment(const WebViewTuning& tuning);

using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

// What the web view runs with: the engine's settings as it reports them, and
// what the variables in `environment` mean to WebKitGTK and GTK, whoever set them.
struct WebViewSettingsInForce {
  std::string hardware_acceleration_policy;  // "on demand", "always" or "never"
  bool webgl = true;
  bool dmabuf_renderer = true;
  bool web_process_accessibility = true;
  bool toolkit_accessibility_bridge = true;
};
void read_tuning_environment(const EnvironmentReader& environment, WebViewSettingsInForce& into);

// The diagnostic record of the mode: what the mode set and, when the web view
// could tell, what is in force.
std::string describe_webview_mode(std::string_view mode,
                                  const std::optional<WebViewSettingsInForce>& in_force);

// Readies this process for the web view's processes: the tuning's variables
// and, when `chromium_log` is given, the web view's own diagnostic output into
// that file. Called once by the start-up sequence, before the toolkit or any
// other thread starts. Fails only when the log file cannot be opened; the
// tuning is in place all the same.
std::expected<void, std::string> prepare_webview_processes(
    const WebViewTuning& tuning, const std::optional<std::filesystem::path>& chromium_log);

}  // namespace velmoria::platform
