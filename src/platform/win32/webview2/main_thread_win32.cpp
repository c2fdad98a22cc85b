// Runs posted tasks through a message-only window, and pumps the queue while the shell waits.
#include "platform/win32/webview2/main_thread_win32.hpp"

#include <utility>

namespace velmoria::platform::win32::webview2 {
namespace {

// Carries tasks to the main thread as window messages, each holding a pointer to a heap copy of
// the function. `create_task_window` must run on the thread that is to run the tasks, since a
// window's messages are dispatched on the thread that created it.
constexpr UINT run_task_message = WM_APP + 1;

LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_task_message) {
    const std::unique_ptr<std::function<void()>> task(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND create_task_window(HINSTANCE instance, DWORD& error) {
  WNDCLASSEXW tasks_class{};
  tasks_class.cbSize = sizeof tasks_class;
  tasks_class.lpfnWndProc = task_window_procedure;
  tasks_class.hInstance = instance;
  tasks_class.lpszClassName = task_window_class_name;
  RegisterClassExW(&tasks_class);
  // Clears what a failed registration left, such as the class already existing, so `error` speaks
  // only of the window's creation.
  SetLastError(ERROR_SUCCESS);
  const HWND tasks = CreateWindowExW(0, task_window_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, instance, nullptr);
  error = tasks ? ERROR_SUCCESS : GetLastError();
  return tasks;
}

bool post_to_main(const std::shared_ptr<ShellState>& state, std::function<void()> task) {
  const HWND tasks = state->tasks.load();
  if (!tasks)
    return false;
  auto* posted = new std::function<void()>(std::move(task));
  // The window procedure frees the task once the message is queued; a failed post leaves it to be
  // freed here.
  if (!PostMessageW(tasks, run_task_message, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return false;
  }
  return true;
}

bool pump_until(const bool& done) {
  MSG message{};
  while (!done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // Taking WM_QUIT removed it from the queue, so it is posted again with its exit code for the
      // outer loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got < 0)
      return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace velmoria::platform::win32::webview2
