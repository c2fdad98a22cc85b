// The GTK window as the launcher's thread-safe window handle, and the pointer it follows.
#pragma once

#include <memory>

#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::platform::gtk {

// Only X11 lets a client read global positions and place its own window.
bool display_has_screen_positions(GdkDisplay* display);

// The seat's pointer; a compositor may offer a seat without one, or no seat.
GdkDevice* seat_pointer(GtkWindow* window);

bool primary_button_held(GtkWindow* window);

std::shared_ptr<WindowHandle> make_window_handle(std::shared_ptr<ShellState> state);

// Follows the primary-button presses on the page, from which a move-drag the
// page asks for (WindowHandle::begin_drag) starts. `state` outlives the view.
void track_page_presses(WebKitWebView* view, ShellState& state);

}  // namespace velmoria::platform::gtk
