// The resize grips: the display server's resize, or the launcher's own where it has none.
#include "platform/gtk/resize_gtk.hpp"

#include <gdk/gdkx.h>

#include <cstdint>
#include <utility>

#include "platform/gtk/window_handle_gtk.hpp"

namespace velmoria::platform::gtk {

// Lays invisible strips and corners over the window's edges and turns a press on one into a
// resize. `add_to` builds them from a fixed table, and `on_grip_press` either hands the drag to
// the display server or records an `OwnResize` that a timer follows until the button is released.
// `own_resize_` holds that drag's start and also marks the timer as running. `follow_state_of`
// hides the grips while the window is maximized or full screen.
struct ResizeGrip {
  GdkWindowEdge edge;
  GtkAlign horizontal;
  GtkAlign vertical;
  bool across;  // spans the whole side rather than a corner
  const char* cursor;
  // The sides that move in the launcher's own resize; `edge` names the same grip for the display
  // server's.
  ResizeSides sides;
};

namespace {

constexpr int grip_thickness = 5;
constexpr int corner_grip = 12;

// An X11 display without a window manager that resizes windows: GTK's own
// stand-in moves the window when a left or top edge meets the minimum size,
// so the launcher resizes itself, following the pointer like the drag does.
bool resizes_itself(GtkWidget* widget) {
  // Any display other than X11 answers false here and gets the toolkit's resize drag.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  return GDK_IS_X11_SCREEN(screen) &&
         !gdk_x11_screen_supports_net_wm_hint(screen,
                                              gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
}

// The corners come after the sides because later overlays lie on top: where a corner overlaps a
// strip, the corner takes the press.
constexpr ResizeGrip resize_grips[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, true, "n-resize", {.top = true}},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, true, "s-resize", {.bottom = true}},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, true, "w-resize", {.left = true}},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, true, "e-resize", {.right = true}},
    {GDK_WINDOW_EDGE_NORTH_WEST,
     GTK_ALIGN_START,
     GTK_ALIGN_START,
     false,
     "nw-resize",
     {.left = true, .top = true}},
    {GDK_WINDOW_EDGE_NORTH_EAST,
     GTK_ALIGN_END,
     GTK_ALIGN_START,
     false,
     "ne-resize",
     {.right = true, .top = true}},
    {GDK_WINDOW_EDGE_SOUTH_WEST,
     GTK_ALIGN_START,
     GTK_ALIGN_END,
     false,
     "sw-resize",
     {.left = true, .bottom = true}},
    {GDK_WINDOW_EDGE_SOUTH_EAST,
     GTK_ALIGN_END,
     GTK_ALIGN_END,
     false,
     "se-resize",
     {.right = true, .bottom = true}},
};

}  // namespace

ResizeGrips::ResizeGrips(std::shared_ptr<ShellState> state, int min_width, int min_height)
    : state_(std::move(state)), min_width_(min_width), min_height_(min_height) {}

gboolean ResizeGrips::on_own_resize_step(gpointer data) {
  auto* self = static_cast<ResizeGrips*>(data);
  GtkWindow* window = self->state_->window;
  GdkDevice* pointer = window ? seat_pointer(window) : nullptr;
  // Polled at each step, since the drag has no release handler here. Clearing `own_resize_`
  // together with the timer's removal lets the next press start a new drag.
  if (!self->own_resize_ || !pointer || !primary_button_held(window)) {
    self->own_resize_.reset();
    return G_SOURCE_REMOVE;
  }
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const OwnResize& resize = *self->own_resize_;
  // Computed from the rectangle and pointer at the press, not from the last step, so rounding and
  // the minimum size leave no drift. A pointer pressed at x 100 and now at 130 gives an offset of
  // 30, however many steps ran between.
  const ScreenRect rect = resized_window(resize.start, resize.sides,
                                         {x - resize.pointer_start.x, y - resize.pointer_start.y},
                                         self->min_width_, self->min_height_);
  gtk_window_move(window, rect.x, rect.y);
  gtk_window_resize(window, rect.width, rect.height);
  return G_SOURCE_CONTINUE;
}

void ResizeGrips::add_to(GtkOverlay* layers) {
  for (const ResizeGrip& grip : resize_grips) {
    GtkWidget* area = gtk_event_box_new();
    // Its own input window carries the cursor; it draws nothing, so the page
    // shows through.
    gtk_widget_set_app_paintable(area, TRUE);
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) { return TRUE; }),
                     nullptr);
    // Only the top and bottom strips fill horizontally. The left strip is thus sideways and asks
    // for 5 by -1, the top one for -1 by 5, and a corner for 12 by 12; -1 leaves that length to
    // the toolkit, and the fill alignment stretches it.
    const bool sideways = grip.horizontal != GTK_ALIGN_FILL;
    const int width = grip.across ? (sideways ? grip_thickness : -1) : corner_grip;
    const int height = grip.across ? (sideways ? -1 : grip_thickness) : corner_grip;
    gtk_widget_set_size_request(area, width, height);
    gtk_widget_set_halign(area, grip.horizontal);
    gtk_widget_set_valign(area, grip.vertical);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    // The table is static, so the pointer stays valid; the handler reads it as const again.
    g_signal_connect(area, "realize", G_CALLBACK(on_grip_realize), const_cast<ResizeGrip*>(&grip));
    // Each record has its own allocation, so the address given to the signal holds when the vector
    // grows.
    grip_presses_.push_back(std::make_unique<GripPress>(GripPress{this, &grip}));
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_grip_press),
                     grip_presses_.back().get());
    gtk_overlay_add_overlay(layers, area);
    grips_.push_back(area);
  }
}

void ResizeGrips::on_grip_realize(GtkWidget* area, gpointer data) {
  const auto* grip = static_cast<const ResizeGrip*>(data);
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(area), grip->cursor);
  // Set on realize because the area has no window of its own before that. The window keeps its own
  // reference to the cursor, so ours is dropped.
  gdk_window_set_cursor(gtk_widget_get_window(area), cursor);
  if (cursor)
    g_object_unref(cursor);
}

gboolean ResizeGrips::on_grip_press(GtkWidget* area, GdkEventButton* event, gpointer data) {
  const auto* press = static_cast<const GripPress*>(data);
  const ResizeGrip* grip = press->grip;
  ResizeGrips* self = press->self;
  // A double click also raises an event of another type, which must not start a second drag.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
    return FALSE;
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(area));
  // Maximized by the launcher itself: its edges stay where they are.
  if (self->state_->own_maximize.active())
    return TRUE;
  if (resizes_itself(area)) {
    // A drag still recorded has its timer running; another press must not add a second timer or
    // move the start.
    if (!self->own_resize_) {
      ScreenRect start;
      gtk_window_get_position(window, &start.x, &start.y);
      gtk_window_get_size(window, &start.width, &start.height);
      self->own_resize_ = OwnResize{
          grip->sides,
          {static_cast<std::int32_t>(event->x_root), static_cast<std::int32_t>(event->y_root)},
          start};
      // Every 8 ms, about 125 times a second at most, until the step returns `G_SOURCE_REMOVE`.
      g_timeout_add(8, on_own_resize_step, self);
    }
    return TRUE;
  }
  gtk_window_begin_resize_drag(window, grip->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return TRUE;
}

void ResizeGrips::follow_state_of(GtkWidget* window) {
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
}

// A maximized or full-screen window does not resize from its edges.
gboolean ResizeGrips::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ResizeGrips*>(data);
  // The launcher's own maximize sets neither of these states, which is why `on_grip_press` asks
  // `own_maximize` itself.
  const bool fixed =
      (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
  for (GtkWidget* grip : self->grips_)
    gtk_widget_set_visible(grip, !fixed);
  // FALSE lets the window's other handlers see the state change too.
  return FALSE;
}

}  // namespace velmoria::platform::gtk
