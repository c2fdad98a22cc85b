// The Linux application shell: a GTK window holding a WebKitGTK web view that
// shows the embedded page from a custom URI scheme. It stands in for the
// Windows shell's window and its WebView2 web view. This file assembles the
// shell's parts (one file per role, the same stems as the Windows shell's).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/app_window.hpp"
#include "platform/gtk/assets_gtk.hpp"
#include "platform/gtk/dialogs_gtk.hpp"
#include "platform/gtk/drops_gtk.hpp"
#include "platform/gtk/keys_gtk.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/navigation_gtk.hpp"
#include "platform/gtk/page_calls_gtk.hpp"
#include "platform/gtk/page_origin_gtk.hpp"
#include "platform/gtk/resize_gtk.hpp"
#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/gtk/toolkit_start.hpp"
#include "platform/gtk/web_view_host_gtk.hpp"
#include "platform/gtk/webview_tuning_gtk.hpp"
#include "platform/gtk/window_handle_gtk.hpp"

namespace velmoria::platform {
namespace {

using namespace gtk;

// Without a GPU WebKit composites through a software rasteriser, which redraws
// the whole window for every changed frame, so a blinking caret or a pulsing
// dot keeps cores busy (docs/PERFORMANCE.md). Drawn without compositing, a
// frame costs only what changed. A machine whose GPU the toolkit can use has a
// DRM render node.
bool has_gpu_render_node() {
  GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
  if (!devices)
    return false;
  bool found = false;
  while (const gchar* name = g_dir_read_name(devices)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(devices);
  return found;
}

// The page's font stacks name families only macOS and Windows have, and
// fontconfig is searched for each of them at every size and weight before the
// first layout. The page also carries the stacks without them, which resolve
// to the same fonts here; these are the ones in force.
constexpr const char* linux_font_stacks =
    ":root { --fontSans: var(--fontSansLinux) !important;"
    " --fontMono: var(--fontMonoLinux) !important; }";

class GtkAppWindow : public AppWindow {
 public:
  GtkAppWindow(AppWindowConfig config, AssetResolver assets, PageCallHandler calls)
      : config_(std::move(config)),
        state_(std::make_shared<ShellState>()),
        handle_(make_window_handle(state_)),
        events_(state_, &state_->pump),
        host_(state_),
        assets_(std::move(assets), config_.content_security_policy),
        calls_(state_, config_.label, std::move(calls), host_),
        navigation_(host_),
        dialogs_(state_, config_.dialog_caption),
        keys_(host_),
        resize_(state_, config_.min_width, config_.min_height) {}

  ~GtkAppWindow() override {
    if (state_->window)
      gtk_widget_destroy(GTK_WIDGET(state_->window));
  }

  void build() {
    WebKitWebContext* context = webkit_web_context_new();
    assets_.serve_in(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string own_pages = page_origin() + "/*";
    const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
    calls_.attach(content, allow_list, config_.transport_script, config_.page_channel);
    WebKitUserStyleSheet* fonts =
        webkit_user_style_sheet_new(linux_font_stacks, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_AUTHOR, allow_list, nullptr);
    webkit_user_content_manager_add_style_sheet(content, fonts);
    webkit_user_style_sheet_unref(fonts);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, config_.developer_tools);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    apply_webview_tuning(settings, config_.page_channel.webview_tuning);
    // Without a GPU, compositing would run through a software rasteriser that
    // redraws the whole window for every changed frame.
    if (!has_gpu_render_node())
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const GdkRGBA background{config_.background_red / 255.0, config_.background_green / 255.0,
                             config_.background_blue / 255.0, config_.background_alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config_.width, config_.height);
    GdkGeometry limits{};
    limits.min_width = config_.min_width;
    limits.min_height = config_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), config_.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config_.decorations);
    gtk_window_set_accept_focus(GTK_WINDOW(window), config_.focused);
    // Where the display server places windows itself (Wayland) there is no
    // screen to centre on; asking would query a pointer that may not exist.
    if (config_.centred && display_has_screen_positions(gtk_widget_get_display(window)))
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    paint_background(window);
    // The page fills the window; thin grips along its edges, above the page,
    // resize the frameless window.
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(view));
    if (config_.resizable)
      resize_.add_to(GTK_OVERLAY(layers));
    gtk_container_add(GTK_CONTAINER(window), layers);
    resize_.follow_state_of(window);
    track_page_presses(view, *state_);
    take_drops(window, view, host_);

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    keys_.attach(view);
    host_.attach(view);
    navigation_.attach(view);
    dialogs_.attach(view);

    state_->window = GTK_WINDOW(window);
    state_->view = view;
    gtk::set_main_window(state_->window);
    const std::string uri = page_origin() + config_.start_path;
    webkit_web_view_load_uri(view, uri.c_str());
  }

  const std::string& label() const override { return config_.label; }
  std::shared_ptr<WindowHandle> window_handle() override { return handle_; }
  std::shared_ptr<EventSink> page_events() override { return events_; }
  WebViewHost& web_view() override { return host_; }
  void on_close(std::function<bool(bool)> handler) override { close_handler_ = std::move(handler); }
  void run_on_main(std::function<void()> task) override { post_to_main(std::move(task)); }

  void run() override {
    if (config_.visible)
      gtk_widget_show_all(GTK_WIDGET(state_->window));
    if (config_.focused)
      gtk_window_present(state_->window);
    gtk_main();
  }

 private:
  void paint_background(GtkWidget* window) {
    // std::to_chars, not printf's %f: the style sheet's decimal point is a
    // point whatever the locale says.
    char alpha[32];
    const auto alpha_end =
        std::to_chars(alpha, alpha + sizeof alpha, config_.background_alpha / 255.0,
                      std::chars_format::fixed, 3)
            .ptr;
    const std::string css =
        "window { background-color: rgba(" + std::to_string(config_.background_red) + "," +
        std::to_string(config_.background_green) + "," + std::to_string(config_.background_blue) +
        "," + std::string(alpha, alpha_end) + "); }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    // TRUE keeps the window: the handler said no.
    return self->close_handler_ && !self->close_handler_(true) ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    gtk::set_main_window(nullptr);
    self->state_->window = nullptr;
    self->state_->view = nullptr;
    self->state_->pump.close();
    if (self->close_handler_)
      (void)self->close_handler_(false);
    gtk_main_quit();
  }

  AppWindowConfig config_;
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<WindowHandle> handle_;
  std::shared_ptr<EventSink> events_;
  GtkWebViewHost host_;
  PageAssets assets_;
  PageCalls calls_;
  NavigationPolicy navigation_;
  ScriptDialogs dialogs_;
  KeyForwarding keys_;
  ResizeGrips resize_;
  std::function<bool(bool)> close_handler_;
};

}  // namespace

std::expected<std::unique_ptr<AppWindow>, std::string> AppWindow::create(AppWindowConfig config,
                                                                         AssetResolver assets,
                                                                         PageCallHandler calls) {
  if (!gtk::start_toolkit()) {
    return std::unexpected("cannot open a display for the launcher window");
  }
  gtk::mark_main_thread();
  auto window =
      std::make_unique<GtkAppWindow>(std::move(config), std::move(assets), std::move(calls));
  window->build();
  return window;
}

}  // namespace velmoria::platform
