// The WebView2 shell's main thread: tasks posted to it, and its message queue pumped.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

inline constexpr wchar_t task_window_class_name[] = L"VelmoriaLauncherTasks";

// The message-only window that runs the tasks posted to the main thread, or
// nothing (the system's error in `error`) when it cannot be created.
HWND create_task_window(HINSTANCE instance, DWORD& error);

// Queues `task` for the main thread; false when nothing runs tasks any more.
bool post_to_main(const std::shared_ptr<ShellState>& state, std::function<void()> task);

// Runs `task` on the main thread and waits for its answer; at once when
// already there. `Task` answers std::expected<T, std::string>.
template <typename Task>
auto call_on_main(const std::shared_ptr<ShellState>& state, Task task)
    -> std::invoke_result_t<Task> {
  using Result = std::invoke_result_t<Task>;
  if (state->on_main_thread())
    return task();
  auto promise = std::make_shared<std::promise<Result>>();
  auto answer = promise->get_future();
  if (!post_to_main(state,
                    [promise, task = std::move(task)]() mutable { promise->set_value(task()); })) {
    return std::unexpected(window_gone());
  }
  return answer.get();
}

// Pumps the message queue until `done` holds; false when the queue ended.
bool pump_until(const bool& done);

}  // namespace velmoria::platform::win32::webview2
