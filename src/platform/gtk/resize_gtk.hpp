// Resizing the frameless GTK window from thin grips along its edges.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/rules/resize_geometry.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::platform::gtk {

struct ResizeGrip;

class ResizeGrips {
 public:
  // A window the launcher resizes itself stays at least `min_width` by
  // `min_height`.
  ResizeGrips(std::shared_ptr<ShellState> state, int min_width, int min_height);
  ResizeGrips(const ResizeGrips&) = delete;
  ResizeGrips& operator=(const ResizeGrips&) = delete;

  // Lays the grips over the page in `layers`.
  void add_to(GtkOverlay* layers);
  // Hides the grips while `window` is maximized or full screen.
  void follow_state_of(GtkWidget* window);

 private:
  struct GripPress {
    ResizeGrips* self;
    const ResizeGrip* grip;
  };
  struct OwnResize {
    ResizeSides sides;
    ScreenPoint pointer_start;
    ScreenRect start;
  };

  static gboolean on_own_resize_step(gpointer data);
  static void on_grip_realize(GtkWidget* area, gpointer data);
  static gboolean on_grip_press(GtkWidget* area, GdkEventButton* event, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);

  std::shared_ptr<ShellState> state_;
  int min_width_;
  int min_height_;
  std::vector<GtkWidget*> grips_;
  std::vector<std::unique_ptr<GripPress>> grip_presses_;
  std::optional<OwnResize> own_resize_;
};

}  // namespace velmoria::platform::gtk
