// The launcher's process entry, called by main.
#pragma once

namespace velmoria::app {

// The launcher's process entry; returns the process exit code.
int launcher_main();

}  // namespace velmoria::app
