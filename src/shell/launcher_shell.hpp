// The launcher's application, built and run on the main thread.
#pragma once

#include <string>

#include "platform/instance_claim.hpp"

namespace velmoria_launcher_lib {

// Builds the application and hands the calling (main) thread to its event
// loop. `webview_mode` is the normalised web view mode the start-up sequence
// decided; the Linux web view takes its settings from it.
// `claim` (may be null) is this launcher's claim on its installation: a later
// launcher's request brings the window to the front.
void run(const std::string& webview_mode, velmoria::platform::InstanceClaim* claim = nullptr);

}  // namespace velmoria_launcher_lib
