#include "shell/launcher_shell.hpp"

#include <cstdio>

#include "diagnostics/diagnostic_log.hpp"

namespace velmoria_launcher_lib {

void run() {
  // The window and its page are not built yet; the start-up sequence up to
  // here is complete, so say so and hand back to the entry.
  velmoria::diagnostics::log_native("Application window is not available in this build yet.");
  std::fputs(
      "Velmoria Launcher: start-up sequence complete. The launcher window is not part of this "
      "build yet.\n",
      stdout);
  std::fflush(stdout);
}

}  // namespace velmoria_launcher_lib
