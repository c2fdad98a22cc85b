#pragma once

namespace velmoria_launcher_lib {

// Builds the application and hands the calling (main) thread to its event loop.
void run();

}  // namespace velmoria_launcher_lib
