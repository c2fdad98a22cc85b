// The GTK window handle: window state and moves, run on the GTK thread.
#include "platform/gtk/window_handle_gtk.hpp"

#include <gdk/gdkx.h>

#include <utility>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/own_maximize_gtk.hpp"

namespace velmoria::platform::gtk {
namespace {

std::string no_pointer() {
  return "there is no pointer to follow";
}

void clear_urgency_when_active(GtkWindow* window, GParamSpec*, gpointer) {
  if (!gtk_window_is_active(window))
    return;
  gtk_window_set_urgency_hint(window, FALSE);
  g_signal_handlers_disconnect_by_func(
      window, reinterpret_cast<gpointer>(clear_urgency_when_active), nullptr);
}

class GtkWindowHandle : public WindowHandle {
 public:
  explicit GtkWindowHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::expected<bool, std::string> is_maximized() override {
    return query_state([](ShellState& state) {
      return state.own_maximize.active() || gtk_window_is_maximized(state.window) == TRUE;
    });
  }
  std::expected<bool, std::string> is_visible() override {
    return query(
        [](GtkWindow* window) { return gtk_widget_is_visible(GTK_WIDGET(window)) == TRUE; });
  }
  std::expected<bool, std::string> is_minimized() override {
    return query([](GtkWindow* window) {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
    });
  }
  std::expected<bool, std::string> is_focused() override {
    return query([](GtkWindow* window) { return gtk_window_is_active(window) == TRUE; });
  }
  // Where no window manager would answer, the launcher maximizes by itself.
  std::expected<void, std::string> maximize() override {
    return act_on_state([](ShellState& state) {
      if (manager_maximizes(state.window))
        gtk_window_maximize(state.window);
      else
        maximize_by_itself(state.window, state.own_maximize);
    });
  }
  std::expected<void, std::string> unmaximize() override {
    return act_on_state([](ShellState& state) {
      if (!restore_by_itself(state.window, state.own_maximize))
        gtk_window_unmaximize(state.window);
    });
  }
  std::expected<void, std::string> minimize() override { return act(gtk_window_iconify); }
  std::expected<void, std::string> close() override { return act(gtk_window_close); }
  std::expected<void, std::string> present() override {
    // Shown, restored and raised, with the focus where the window system
    // lets a request from another launcher have it.
    return act([](GtkWindow* window) {
      gtk_window_deiconify(window);
      gtk_window_present(window);
    });
  }
  std::expected<void, std::string> request_attention() override {
    return act([](GtkWindow* window) {
      if (gtk_window_is_active(window) || gtk_window_get_urgency_hint(window))
        return;
      gtk_window_set_urgency_hint(window, TRUE);
      // Cleared once the user has come to the window.
      g_signal_connect(window, "notify::is-active", G_CALLBACK(clear_urgency_when_active), nullptr);
    });
  }
  bool has_screen_positions() override {
    return call_on_main([state = state_] {
      return state->window &&
             display_has_screen_positions(gtk_widget_get_display(GTK_WIDGET(state->window)));
    });
  }
  std::expected<ScreenPoint, std::string> pointer_position() override {
    return call_on_main([state = state_]() -> std::expected<ScreenPoint, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      GdkDevice* pointer = seat_pointer(state->window);
      if (!pointer)
        return std::unexpected(no_pointer());
      gint x = 0;
      gint y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return ScreenPoint{x, y};
    });
  }
  std::expected<bool, std::string> primary_button_down() override {
    return query(primary_button_held);
  }
  std::expected<ScreenPoint, std::string> position() override {
    return call_on_main([state = state_]() -> std::expected<ScreenPoint, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      gint x = 0;
      gint y = 0;
      gtk_window_get_position(state->window, &x, &y);
      return ScreenPoint{x, y};
    });
  }
  std::expected<void, std::string> move_to(ScreenPoint top_left) override {
    return act([top_left](GtkWindow* window) { gtk_window_move(window, top_left.x, top_left.y); });
  }
  std::expected<void, std::string> begin_drag() override {
    return call_on_main([state = state_]() -> std::expected<void, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      // A press already released must not start a move that waits for a release.
      if (!state->last_press || !primary_button_held(state->window))
        return {};
      state->last_press->move_pending = true;
      return {};
    });
  }

 private:
  template <typename Query>
  std::expected<bool, std::string> query_state(Query ask) {
    return call_on_main([state = state_, ask]() -> std::expected<bool, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      return ask(*state);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act_on_state(Action action) {
    return call_on_main([state = state_, action]() -> std::expected<void, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      action(*state);
      return {};
    });
  }
  template <typename Query>
  std::expected<bool, std::string> query(Query ask) {
    return call_on_main([state = state_, ask]() -> std::expected<bool, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      return ask(state->window);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act(Action action) {
    return call_on_main([state = state_, action]() -> std::expected<void, std::string> {
      if (!state->window)
        return std::unexpected(window_gone());
      action(state->window);
      return {};
    });
  }

  std::shared_ptr<ShellState> state_;
};

gboolean on_page_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    state->last_press = PrimaryPress{event->button, static_cast<gint>(event->x_root),
                                     static_cast<gint>(event->y_root), event->time, false};
  }
  return FALSE;  // the page gets every press
}

gboolean on_page_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  if (event->button == GDK_BUTTON_PRIMARY)
    state->last_press.reset();
  return FALSE;
}

gboolean on_page_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  auto& press = state->last_press;
  if (!press || !press->move_pending || !(event->state & GDK_BUTTON1_MASK))
    return FALSE;
  if (!gtk_drag_check_threshold(view, press->x_root, press->y_root,
                                static_cast<gint>(event->x_root), static_cast<gint>(event->y_root)))
    return FALSE;
  const PrimaryPress start = *press;
  press.reset();
  gtk_window_begin_move_drag(state->window, static_cast<gint>(start.button), start.x_root,
                             start.y_root, start.time);
  return TRUE;
}

}  // namespace

bool display_has_screen_positions(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display);
}

GdkDevice* seat_pointer(GtkWindow* window) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

bool primary_button_held(GtkWindow* window) {
  GdkDevice* pointer = seat_pointer(window);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!pointer || !surface)
    return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

std::shared_ptr<WindowHandle> make_window_handle(std::shared_ptr<ShellState> state) {
  return std::make_shared<GtkWindowHandle>(std::move(state));
}

void track_page_presses(WebKitWebView* view, ShellState& state) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_page_press), &state);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_page_release), &state);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_page_motion), &state);
}

}  // namespace velmoria::platform::gtk
