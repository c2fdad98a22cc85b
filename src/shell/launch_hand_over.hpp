// After a launch: the window goes, the runner is kept to watch for a late failure.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/game_launch.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::shell {

// A successful launch ends the launcher's window, not yet its process: the
// runner is kept to be watched for a late failure once the window, its web
// view and the main loop are gone.
class LaunchHandOver {
 public:
  LaunchHandOver(std::shared_ptr<platform::WindowHandle> window,
                 std::function<void(int code)> exit_process);

  // On the hand-over thread: keeps the runner and closes the window, which
  // ends the main loop. A window that cannot be closed ends the launcher at
  // once with 0 instead; the runner then runs on unwatched.
  void receive(commands::HandedOverRunner runner);
  // True once a runner has been received: the window's closing then leaves
  // the end of the process to the watch.
  bool received() const;
  // The runner received, once.
  std::optional<commands::HandedOverRunner> take();

 private:
  std::shared_ptr<platform::WindowHandle> window_;
  std::function<void(int)> exit_process_;
  mutable std::mutex mutex_;
  bool received_ = false;
  std::optional<commands::HandedOverRunner> runner_;
};

}  // namespace velmoria::shell
