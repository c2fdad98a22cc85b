#pragma once

#include <expected>
#include <string>

namespace velmoria::platform {

// The main window as the rest of the launcher sees it. Callable from any
// thread: each request is carried out on the main thread and its answer waited
// for. Every operation may fail (the window is gone, the loop has stopped).
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::expected<bool, std::string> is_maximized() = 0;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  virtual std::expected<bool, std::string> is_focused() = 0;
  virtual std::expected<void, std::string> maximize() = 0;
  virtual std::expected<void, std::string> unmaximize() = 0;
  virtual std::expected<void, std::string> minimize() = 0;
  virtual std::expected<void, std::string> close() = 0;
  // Starts the window manager's move-drag from the current pointer position,
  // following the pointer until the button is released.
  virtual std::expected<void, std::string> begin_drag() = 0;
};

}  // namespace velmoria::platform
