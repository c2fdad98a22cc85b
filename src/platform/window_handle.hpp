// The main window as the rest of the launcher reaches it, from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velmoria::platform {

// A point on the screen, in the display's logical pixels.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const ScreenPoint&) const = default;
};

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
  // Brings the window to the front, restored from a minimized state (a
  // second launcher of the installation asked for it).
  virtual std::expected<void, std::string> present() = 0;
  // Asks the user's attention without taking the focus (the taskbar's
  // urgency hint or flash); nothing when the window is in front already.
  virtual std::expected<void, std::string> request_attention() = 0;

  // True where a client may read the pointer's and its window's places on the
  // screen and move its window itself (X11, Windows); the window drag then
  // follows the pointer with the calls below. False where only the display
  // server moves windows (Wayland): the drag is then begin_drag().
  virtual bool has_screen_positions() = 0;
  virtual std::expected<ScreenPoint, std::string> pointer_position() = 0;
  virtual std::expected<bool, std::string> primary_button_down() = 0;
  virtual std::expected<ScreenPoint, std::string> position() = 0;
  virtual std::expected<void, std::string> move_to(ScreenPoint top_left) = 0;
  // The display server's own move-drag, from the press on the page that is
  // still held; nothing happens when the button is already up.
  virtual std::expected<void, std::string> begin_drag() = 0;
};

}  // namespace velmoria::platform
