// The web view mode's tuning carried out on WebKitGTK's settings, and read back.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/rules/webview_tuning.hpp"

namespace velmoria::platform::gtk {

// Puts the tuning's settings on a web view that has not loaded yet; its
// variables are already in the environment (prepare_webview_processes).
void apply_webview_tuning(WebKitSettings* settings, const WebViewTuning& tuning);

// The web view's rendering settings as WebKitGTK reports them, with what the
// environment its processes inherit means to them.
WebViewSettingsInForce read_webview_settings(WebKitSettings* settings);

}  // namespace velmoria::platform::gtk
