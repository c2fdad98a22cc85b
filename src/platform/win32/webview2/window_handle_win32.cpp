// The Win32 window handle: window state on the main thread, drag moves from the caller's.
#include "platform/win32/webview2/window_handle_win32.hpp"

#include <utility>

#include "platform/win32/webview2/main_thread_win32.hpp"
#include "platform/win32/window_position_win32.hpp"

namespace velmoria::platform::win32::webview2 {
namespace {

class Win32WindowHandle : public WindowHandle {
 public:
  explicit Win32WindowHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::expected<bool, std::string> is_maximized() override {
    return query([](HWND window) { return IsZoomed(window) != FALSE; });
  }
  std::expected<bool, std::string> is_visible() override {
    return query([](HWND window) { return IsWindowVisible(window) != FALSE; });
  }
  std::expected<bool, std::string> is_minimized() override {
    return query([](HWND window) { return IsIconic(window) != FALSE; });
  }
  std::expected<bool, std::string> is_focused() override {
    return query([](HWND window) { return GetForegroundWindow() == window; });
  }
  std::expected<void, std::string> maximize() override {
    return act([](HWND window) { ShowWindow(window, SW_MAXIMIZE); });
  }
  std::expected<void, std::string> unmaximize() override {
    return act([](HWND window) { ShowWindow(window, SW_RESTORE); });
  }
  std::expected<void, std::string> minimize() override {
    return act([](HWND window) { ShowWindow(window, SW_MINIMIZE); });
  }
  std::expected<void, std::string> close() override {
    return act([](HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); });
  }
  std::expected<void, std::string> present() override {
    // The later launcher that asked has allowed this process the foreground.
    return act([](HWND window) {
      if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
      else
        ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
    });
  }
  std::expected<void, std::string> request_attention() override {
    return act([](HWND window) {
      if (GetForegroundWindow() == window)
        return;
      // The taskbar button flashes until the window comes to the front.
      FLASHWINFO flash{sizeof(FLASHWINFO), window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
      FlashWindowEx(&flash);
    });
  }

  // The drag thread's calls go straight to the system, from its own thread.
  bool has_screen_positions() override { return true; }
  std::expected<ScreenPoint, std::string> pointer_position() override { return cursor_position(); }
  std::expected<bool, std::string> primary_button_down() override {
    return win32::primary_button_down();
  }
  std::expected<ScreenPoint, std::string> position() override {
    const HWND window = state_->window.load();
    if (!window)
      return std::unexpected(window_gone());
    return window_position(window);
  }
  std::expected<void, std::string> move_to(ScreenPoint top_left) override {
    const HWND window = state_->window.load();
    if (!window)
      return std::unexpected(window_gone());
    return move_window(window, top_left);
  }
  std::expected<void, std::string> begin_drag() override {
    return call_on_main(state_, [state = state_]() -> std::expected<void, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(window_gone());
      return begin_system_move(window);
    });
  }

 private:
  template <typename Query>
  std::expected<bool, std::string> query(Query ask) {
    return call_on_main(state_, [state = state_, ask]() -> std::expected<bool, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(window_gone());
      return ask(window);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act(Action action) {
    return call_on_main(state_, [state = state_, action]() -> std::expected<void, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(window_gone());
      action(window);
      return {};
    });
  }

  std::shared_ptr<ShellState> state_;
};

}  // namespace

std::shared_ptr<WindowHandle> make_window_handle(std::shared_ptr<ShellState> state) {
  return std::make_shared<Win32WindowHandle>(std::move(state));
}

}  // namespace velmoria::platform::win32::webview2
