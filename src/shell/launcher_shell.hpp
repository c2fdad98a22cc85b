// The launcher's application, built and run on the main thread.
#pragma once

#include <string>

namespace velmoria_launcher_lib {

// Builds the application and hands the calling (main) thread to its event
// loop. `webview_mode` is the normalised web view mode the start-up sequence
// decided; the Linux web view takes its settings from it.
void run(const std::string& webview_mode);

}  // namespace velmoria_launcher_lib
