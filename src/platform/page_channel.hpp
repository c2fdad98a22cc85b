// The page channel: what a WebKitGTK web view is given to join the page to the bridge.
#pragma once

#include <string>

#include "platform/rules/webview_tuning.hpp"

namespace velmoria::platform {

// The toolkit's own side of the window's settings. The WebKitGTK shell reads
// it; the WebView2 shell reads none of it: it carries its relay, takes calls
// through the web view's message channel, and is tuned through the variables
// set at process start. Each shell decides the page's origin itself
// (platform/gtk/page_origin_gtk.hpp, platform/win32/webview2/page_origin_win32.hpp).
struct PageChannel {
  // Run at document start in the page's own top document, after the
  // transport, in `bridge_world`: the only world that has the message handler.
  std::string relay_script;
  std::string bridge_world;
  // Name of the script message handler the relay posts calls to.
  std::string message_handler;
  // The web view mode's settings.
  WebViewTuning webview_tuning;
};

}  // namespace velmoria::platform
