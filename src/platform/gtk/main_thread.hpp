// Reaching the GTK main thread from any thread: posting a task, or running one and waiting.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace velmoria::platform::gtk {

// Records the calling thread as the GTK thread.
void mark_main_thread();

// True on the thread that owns the default main context (the GTK thread).
bool on_main_thread();

// Queues `task` on the default main context; it runs on the main loop.
void post_to_main(std::function<void()> task);

// Runs `task` on the main thread and waits for its result; at once when
// already there.
template <typename Task>
auto call_on_main(Task task) -> std::invoke_result_t<Task> {
  using Result = std::invoke_result_t<Task>;
  if (on_main_thread())
    return task();
  auto promise = std::make_shared<std::promise<Result>>();
  auto answer = promise->get_future();
  post_to_main([promise, task = std::move(task)]() mutable {
    if constexpr (std::is_void_v<Result>) {
      task();
      promise->set_value();
    } else {
      promise->set_value(task());
    }
  });
  return answer.get();
}

}  // namespace velmoria::platform::gtk
