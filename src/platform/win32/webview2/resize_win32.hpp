// Sizing the frameless Win32 window: its hit test, limits, scale and the web view's bounds.
#pragma once

#include <memory>
#include <optional>

#include "platform/rules/resize_geometry.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

ScreenRect screen_rect(const RECT& rect);

// A monitor's dots per inch, 96 when the system cannot tell.
UINT monitor_dpi(HMONITOR monitor);

// Where the window opens: the monitor that holds the pointer (the user
// started the launcher there), else the primary one.
HMONITOR starting_monitor();

class ResizeBorder {
 public:
  // A window without `decorations` has no frame: it resizes (when
  // `resizable`) from a band along its edges, down to `min_width` by
  // `min_height` logical pixels.
  ResizeBorder(std::shared_ptr<ShellState> state, bool resizable, bool decorations, int min_width,
               int min_height);

  // The window procedure's answer to a sizing message; nothing for a message
  // that is not one, or that the system answers.
  std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // The web view fills the window but for the resizing band along its edges,
  // which stays the window's own so the system resizes from it.
  void fit_web_view();

 private:
  bool resizes_from_edges(HWND window) const;

  std::shared_ptr<ShellState> state_;
  bool resizable_;
  bool decorations_;
  int min_width_;
  int min_height_;
};

}  // namespace velmoria::platform::win32::webview2
