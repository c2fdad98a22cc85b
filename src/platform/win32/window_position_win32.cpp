// The pointer, its button and the window's position, read and set on Windows.
#include "platform/win32/window_position_win32.hpp"

#include "platform/os_error.hpp"

namespace velmoria::platform::win32 {

std::expected<ScreenPoint, std::string> cursor_position() {
  POINT point{};
  if (!GetCursorPos(&point))
    return std::unexpected(last_os_error_text());
  return ScreenPoint{point.x, point.y};
}

bool primary_button_down() {
  const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  // The highest bit: held now.
  return GetAsyncKeyState(button) < 0;
}

std::expected<ScreenPoint, std::string> window_position(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect))
    return std::unexpected(last_os_error_text());
  return ScreenPoint{rect.left, rect.top};
}

std::expected<void, std::string> move_window(HWND window, ScreenPoint top_left) {
  if (!SetWindowPos(window, nullptr, top_left.x, top_left.y, 0, 0, move_window_flags))
    return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> begin_system_move(HWND window) {
  // Checked before the button, so a window that is gone gives an error even when the button is
  // already up.
  if (!IsWindow(window))
    return std::unexpected(os_error_text(ERROR_INVALID_WINDOW_HANDLE));
  if (!primary_button_down())
    return {};
  // The capture must go first, or mouse input would stay with its holder. SendMessageW then
  // returns only once the window has handled the press, move loop included.
  ReleaseCapture();
  POINT point{};
  GetCursorPos(&point);
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  return {};
}

}  // namespace velmoria::platform::win32
