// Asking for the user's attention when a build ends behind other windows.
#include "shell/build_end_attention.hpp"

#include <thread>

#include "build/build_pipeline.hpp"

namespace velmoria::shell {

void BuildEndAttention::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  page_->emit(event, payload);
  if (event != build::build_complete_event && event != build::build_error_event &&
      event != build::build_cancelled_event)
    return;
  // The window is asked from a thread of its own: the request waits for the
  // main loop, and a build's events may come while the main loop waits for
  // the build (a snapshot, a close that stops it).
  std::thread([window = window_] { (void)window->request_attention(); }).detach();
}

}  // namespace velmoria::shell
