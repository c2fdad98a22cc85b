// Also built into the Windows test program and run under Wine.
// The web view modes' settings, variables and records on Linux.
#include "platform/rules/webview_tuning.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmoria::platform {
namespace {

using Variables = std::vector<EnvironmentVariable>;

// A web view mode is followed from its name to its tuning, from the tuning to the environment
// variables to set, and into the line that records it. The opposite direction is tested too:
// variables already present are read back into the settings in force. A record can hold both
// halves, since the environment may have switched something off that the mode never touched. The
// constants here are the expected variable lists.
const Variables no_variables;
const Variables dmabuf_off = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
// An empty value is a setting in its own right: the variable is to be present with nothing in it,
// which is not the same as leaving it unset.
const Variables accessibility_off = {{"WEBKIT_A11Y_BUS_ADDRESS", ""}, {"NO_AT_BRIDGE", "1"}};
// Vectors compare element by element, so the order belongs to the expectation: the renderer first,
// then accessibility.
const Variables everything_off = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                  {"WEBKIT_A11Y_BUS_ADDRESS", ""},
                                  {"NO_AT_BRIDGE", "1"}};

TEST(WebViewTuning, EachModeHasItsSettingsAndVariables) {
  // In "sets" the settings made through the API come before the variables. "none" is a known mode
  // with the same empty tuning as "full", so its record carries no remark about an unknown word.
  const struct {
    std::string mode;
    WebViewTuning tuning;
    Variables variables;
    std::string sets;
  } cases[] = {
      {"full", {}, no_variables, "nothing, WebKitGTK's defaults"},
      {"nogpu",
       {.gpu_compositing = false, .dmabuf_renderer = false},
       dmabuf_off,
       "hardware acceleration policy never, WEBKIT_DISABLE_DMABUF_RENDERER=1"},
      {"noa11y",
       {.accessibility = false},
       accessibility_off,
       "WEBKIT_A11Y_BUS_ADDRESS=\"\", NO_AT_BRIDGE=1"},
      {"minimal",
       {.gpu_compositing = false, .dmabuf_renderer = false, .accessibility = false, .webgl = false},
       everything_off,
       "hardware acceleration policy never, WebGL off, WEBKIT_DISABLE_DMABUF_RENDERER=1, "
       "WEBKIT_A11Y_BUS_ADDRESS=\"\", NO_AT_BRIDGE=1"},
      {"none", {}, no_variables, "nothing, WebKitGTK's defaults"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(webview_tuning_for_mode(c.mode), c.tuning);
    EXPECT_EQ(webview_tuning_environment(c.tuning), c.variables);
    // Without settings in force the record ends after what the mode set.
    EXPECT_EQ(describe_webview_mode(c.mode, std::nullopt),
              "WebView mode " + c.mode + ": set " + c.sets);
  }
}

TEST(WebViewTuning, AnUnknownModeIsTunedAsFullAndSaysSo) {
  // The mode arrives normalised; anything else is a word the table does not know.
  for (const std::string mode : {"fancy", "NoGPU", " nogpu", ""}) {
    // Matching is exact: other capitals or a leading blank already make "nogpu" unknown. The
    // record repeats the word as given, even an empty one, so a typing error stays visible.
    SCOPED_TRACE(mode);
    EXPECT_EQ(webview_tuning_for_mode(mode), WebViewTuning{});
    EXPECT_EQ(
        describe_webview_mode(mode, std::nullopt),
        "WebView mode " + mode + " (unknown, tuned as full): set nothing, WebKitGTK's defaults");
  }
}

// Each variable has its own rule. The DMA-BUF renderer stays on when its variable is unset or "0",
// and any other value turns it off, even an empty one. For the bus address it is the empty value
// that turns accessibility off. NO_AT_BRIDGE is read as a leading number and must be 1, so "1x"
// counts and "2" does not.
TEST(WebViewTuning, ReadsTheVariablesAsWebKitGtkAndGtkDo) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    std::string name;
    Environment environment;
    bool dmabuf_renderer;
    bool web_process_accessibility;
    bool toolkit_accessibility_bridge;
  } cases[] = {
      {"nothing set", {}, true, true, true},
      {"what minimal sets",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"WEBKIT_A11Y_BUS_ADDRESS", ""},
        {"NO_AT_BRIDGE", "1"}},
       false,
       false,
       false},
      {"DMA-BUF kept on by 0", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, true, true, true},
      {"DMA-BUF off by any other value",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "yes"}},
       false,
       true,
       true},
      {"DMA-BUF off even when empty", {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}}, false, true, true},
      {"a bus address of its own keeps accessibility",
       {{"WEBKIT_A11Y_BUS_ADDRESS", "unix:path=/run/a11y"}},
       true,
       true,
       true},
      {"bridge kept by 0", {{"NO_AT_BRIDGE", "0"}}, true, true, true},
      {"bridge kept by a number other than 1", {{"NO_AT_BRIDGE", "2"}}, true, true, true},
      {"bridge off by 1 with text after it", {{"NO_AT_BRIDGE", "1x"}}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebViewSettingsInForce in_force;
    // The environment is passed in as a lookup function, so the test never changes the variables
    // of its own process and the rows cannot affect each other.
    read_tuning_environment(
        [&](const std::string& name) -> std::optional<std::string> {
          const auto found = c.environment.find(name);
          // Unset has to stay distinct from empty: for WEBKIT_DISABLE_DMABUF_RENDERER the first
          // leaves the renderer on and the second turns it off.
          if (found == c.environment.end())
            return std::nullopt;
          return found->second;
        },
        in_force);
    EXPECT_EQ(in_force.dmabuf_renderer, c.dmabuf_renderer);
    EXPECT_EQ(in_force.web_process_accessibility, c.web_process_accessibility);
    EXPECT_EQ(in_force.toolkit_accessibility_bridge, c.toolkit_accessibility_bridge);
  }
}

TEST(WebViewTuning, TheRecordSaysWhatIsInForceBesideWhatTheModeSet) {
  // A full mode in an environment that already turned the DMA-BUF renderer off:
  // the record shows the mode set nothing and the renderer is off all the same.
  const WebViewSettingsInForce in_force{.hardware_acceleration_policy = "never",
                                        .webgl = true,
                                        .dmabuf_renderer = false,
                                        .web_process_accessibility = true,
                                        .toolkit_accessibility_bridge = false};
  // The part after "in force:" comes from the second argument alone. The mode "full" would leave
  // the renderer on, yet the record says off.
  EXPECT_EQ(describe_webview_mode("full", in_force),
            "WebView mode full: set nothing, WebKitGTK's defaults; in force: hardware acceleration "
            "policy never, DMA-BUF renderer off, WebGL on, web process accessibility on, GTK "
            "accessibility bridge off");
}

}  // namespace
}  // namespace velmoria::platform
