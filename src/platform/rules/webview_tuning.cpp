// The web view modes' table: what each mode turns off on WebKitGTK, and its variables.
#include "platform/rules/webview_tuning.hpp"

#include <array>
#include <cstdlib>

namespace velmoria::platform {
namespace {

constexpr std::string_view dmabuf_variable = "WEBKIT_DISABLE_DMABUF_RENDERER";
// Present and empty, the web process never connects to the accessibility bus.
constexpr std::string_view bus_address_variable = "WEBKIT_A11Y_BUS_ADDRESS";
// GTK's bridge of the window's own widgets to the accessibility bus.
constexpr std::string_view bridge_variable = "NO_AT_BRIDGE";

struct ModeEntry {
  std::string_view mode;
  WebViewTuning tuning;
};

constexpr std::array<ModeEntry, 5> modes = {{
    {"full", {}},
    {"nogpu", {.gpu_compositing = false, .dmabuf_renderer = false}},
    {"noa11y", {.accessibility = false}},
    {"minimal",
     {.gpu_compositing = false, .dmabuf_renderer = false, .accessibility = false, .webgl = false}},
    // Windows' "none" drops the launcher's own browser arguments; on Linux
    // "full" has none to drop, so both leave WebKitGTK as it is.
    {"none", {}},
}};

bool is_known_mode(std::string_view mode) {
  for (const auto& entry : modes) {
    if (entry.mode == mode)
      return true;
  }
  return false;
}

std::string on_off(bool on) {
  return on ? "on" : "off";
}

std::string what_the_tuning_sets(const WebViewTuning& tuning) {
  std::vector<std::string> parts;
  if (!tuning.gpu_compositing)
    parts.emplace_back("hardware acceleration policy never");
  if (!tuning.webgl)
    parts.emplace_back("WebGL off");
  for (const auto& variable : webview_tuning_environment(tuning))
    parts.push_back(variable.name + "=" + (variable.value.empty() ? "\"\"" : variable.value));
  if (parts.empty())
    return "nothing, WebKitGTK's defaults";
  std::string text;
  for (const auto& part : parts)
    text += (text.empty() ? "" : ", ") + part;
  return text;
}

}  // namespace

WebViewTuning webview_tuning_for_mode(std::string_view mode) {
  for (const auto& entry : modes) {
    if (entry.mode == mode)
      return entry.tuning;
  }
  return {};
}

std::vector<EnvironmentVariable> webview_tuning_environment(const WebViewTuning& tuning) {
  std::vector<EnvironmentVariable> variables;
  if (!tuning.dmabuf_renderer)
    variables.push_back({std::string(dmabuf_variable), "1"});
  if (!tuning.accessibility) {
    variables.push_back({std::string(bus_address_variable), ""});
    variables.push_back({std::string(bridge_variable), "1"});
  }
  return variables;
}

void read_tuning_environment(const EnvironmentReader& environment, WebViewSettingsInForce& into) {
  // As WebKitGTK and GTK read them: any value but "0" disables the DMA-BUF
  // renderer, and the bridge stays off for a value that reads as the number 1.
  const auto dmabuf = environment(std::string(dmabuf_variable));
  into.dmabuf_renderer = !dmabuf || *dmabuf == "0";
  const auto bus_address = environment(std::string(bus_address_variable));
  into.web_process_accessibility = !bus_address || !bus_address->empty();
  const auto bridge = environment(std::string(bridge_variable));
  into.toolkit_accessibility_bridge = !bridge || std::atoi(bridge->c_str()) != 1;
}

std::string describe_webview_mode(std::string_view mode,
                                  const std::optional<WebViewSettingsInForce>& in_force) {
  std::string text = "WebView mode " + std::string(mode);
  if (!is_known_mode(mode))
    text += " (unknown, tuned as full)";
  text += ": set " + what_the_tuning_sets(webview_tuning_for_mode(mode));
  if (in_force) {
    text += "; in force: hardware acceleration policy " + in_force->hardware_acceleration_policy +
            ", DMA-BUF renderer " + on_off(in_force->dmabuf_renderer) + ", WebGL " +
            on_off(in_force->webgl) + ", web process accessibility " +
            on_off(in_force->web_process_accessibility) + ", GTK accessibility bridge " +
            on_off(in_force->toolkit_accessibility_bridge);
  }
  return text;
}

}  // namespace velmoria::platform
