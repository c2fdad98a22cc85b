// Keeping the handed-over runner and closing the window after a launch.
#include "shell/launch_hand_over.hpp"

#include <utility>

namespace velmoria::shell {

LaunchHandOver::LaunchHandOver(std::shared_ptr<platform::WindowHandle> window,
                               std::function<void(int code)> exit_process)
    : window_(std::move(window)), exit_process_(std::move(exit_process)) {}

void LaunchHandOver::receive(commands::HandedOverRunner runner) {
  {
    std::lock_guard lock(mutex_);
    received_ = true;
    runner_ = std::move(runner);
  }
  // The close handler runs on the main thread while this waits; it must see
  // the runner already here.
  if (!window_->close())
    exit_process_(0);
}

bool LaunchHandOver::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::optional<commands::HandedOverRunner> LaunchHandOver::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(runner_, std::nullopt);
}

}  // namespace velmoria::shell
