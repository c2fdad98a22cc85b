// A small program that panics the way the launcher's threads would, for the
// panic hook tests. First argument: "thread" (a guarded background thread
// fails, then the program exits with 7) or "main" (the main thread fails).
#include <stdexcept>
#include <string>

#include "diagnostics/panic.hpp"
#include "platform/system.hpp"

int main(int argc, char** argv) {
  using namespace velmoria::diagnostics;
  const std::string where = argc > 1 ? argv[1] : "";
  install_panic_hook();
  if (where == "thread") {
    auto worker =
        start_guarded_thread("probe-worker", [] { throw std::runtime_error("worker broke"); });
    worker.join();
    velmoria::platform::exit_now(7);
  }
  run_main_guarded([] { throw std::runtime_error("main broke"); });
  return 0;
}
