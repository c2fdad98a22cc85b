// The frameless window's sizing messages and the web view's bounds inside the resizing band.
#include "platform/win32/webview2/resize_win32.hpp"

#include <shellscalingapi.h>
#include <windowsx.h>

#include <utility>

#include "platform/win32/webview2/frameless_geometry.hpp"

namespace velmoria::platform::win32::webview2 {
namespace {

// Answers the window messages that decide the window's size and keeps the web view's bounds in
// step with it. The window procedure offers each message to handle(), and an empty result hands it
// back for other handling. Without decorations the client area covers the whole window, so the hit
// test has to name the edges itself. fit_web_view() leaves that same band uncovered, since a web
// view lying over it would take the pointer first. Sizes are scaled by the window's current DPI
// whenever they are needed.
UINT window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// A window outside every monitor still gets the nearest one's area; an empty result makes the
// caller leave its rectangle alone.
std::optional<RECT> work_area_of(HWND window) {
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the size is filled in first.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
    return std::nullopt;
  return info.rcWork;
}

LRESULT area_hit_code(WindowArea area) {
  switch (area) {
    case WindowArea::left:
      return HTLEFT;
    case WindowArea::right:
      return HTRIGHT;
    case WindowArea::top:
      return HTTOP;
    case WindowArea::bottom:
      return HTBOTTOM;
    case WindowArea::top_left:
      return HTTOPLEFT;
    case WindowArea::top_right:
      return HTTOPRIGHT;
    case WindowArea::bottom_left:
      return HTBOTTOMLEFT;
    case WindowArea::bottom_right:
      return HTBOTTOMRIGHT;
    case WindowArea::page:
      break;
  }
  return HTCLIENT;
}

}  // namespace

// Right and bottom are exclusive, so the differences are the size: edges 100, 50, 900, 650 give
// 800 by 600 at 100, 50.
ScreenRect screen_rect(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

UINT primary_monitor_dpi(HMONITOR monitor) {
  UINT x = USER_DEFAULT_SCREEN_DPI;
  UINT y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
    return USER_DEFAULT_SCREEN_DPI;
  return x;
}

ResizeBorder::ResizeBorder(std::shared_ptr<ShellState> state, bool resizable, bool decorations,
                           int min_width, int min_height)
    : state_(std::move(state)),
      resizable_(resizable),
      decorations_(decorations),
      min_width_(min_width),
      min_height_(min_height) {}

std::optional<LRESULT> ResizeBorder::handle(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      // Only with a true wparam does lparam point to NCCALCSIZE_PARAMS; otherwise it is a plain
      // RECT and the system handles it.
      if (wparam && !decorations_) {
        // No caption and no border: the whole window is client area. A
        // maximized window keeps to the monitor's work area.
        auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        if (IsZoomed(window)) {
          if (const auto work = work_area_of(window))
            IntersectRect(&sizes->rgrc[0], &sizes->rgrc[0], &*work);
        }
        return 0;
      }
      return std::nullopt;
    case WM_NCHITTEST: {
      if (decorations_)
        return std::nullopt;
      if (!resizes_from_edges(window))
        return HTCLIENT;
      RECT rect{};
      GetWindowRect(window, &rect);
      const UINT dpi = window_dpi(window);
      // The macros keep the sign, which monitors left of or above the primary one need: a low word
      // of 0xFFF6 is -10, not 65526.
      const ScreenPoint point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      return area_hit_code(window_area_at(screen_rect(rect), point,
                                          physical_pixels(resize_border_logical, dpi),
                                          physical_pixels(resize_corner_logical, dpi)));
    }
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = window_dpi(window);
      limits->ptMinTrackSize.x = physical_pixels(min_width_, dpi);
      limits->ptMinTrackSize.y = physical_pixels(min_height_, dpi);
      if (!decorations_) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
          // The maximized position is relative to the monitor, not the desktop: with the monitor's
          // left at 1920 and the work area's at 1968, x is 48.
          limits->ptMaxPosition.x = info.rcWork.left - info.rcMonitor.left;
          limits->ptMaxPosition.y = info.rcWork.top - info.rcMonitor.top;
          limits->ptMaxSize.x = info.rcWork.right - info.rcWork.left;
          limits->ptMaxSize.y = info.rcWork.bottom - info.rcWork.top;
        }
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggested rectangle already suits the new DPI; a size change made here comes
      // back as WM_SIZE, which refits the web view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_web_view();
      return 0;
    default:
      return std::nullopt;
  }
}

void ResizeBorder::fit_web_view() {
  const HWND window = state_->window.load();
  // WM_SIZE arrives before the controller exists, and a minimized window has no useful client
  // area.
  if (!window || !state_->controller || IsIconic(window))
    return;
  RECT bounds{};
  GetClientRect(window, &bounds);
  if (resizes_from_edges(window)) {
    const int border = physical_pixels(resize_border_logical, window_dpi(window));
    // With a border of 6, an 800 by 600 client area becomes 6, 6, 794, 594. A width of 10 would
    // give left 6 and right 4, so the checks below make it zero instead of negative.
    InflateRect(&bounds, -border, -border);
    if (bounds.right < bounds.left)
      bounds.right = bounds.left;
    if (bounds.bottom < bounds.top)
      bounds.bottom = bounds.top;
  }
  state_->controller->put_Bounds(bounds);
}

// The hit test and the web view's bounds both ask this, so the uncovered band and the resizing
// edges appear and vanish together.
bool ResizeBorder::resizes_from_edges(HWND window) const {
  return resizable_ && !decorations_ && !IsZoomed(window);
}

}  // namespace velmoria::platform::win32::webview2
