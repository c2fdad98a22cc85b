// The Linux application shell: a GTK window holding a WebKitGTK web view that
// shows the embedded page from a custom URI scheme. It stands in for the
// Windows shell's window and its WebView2 web view.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/app_window.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/own_maximize_gtk.hpp"
#include "platform/gtk/webview_tuning_gtk.hpp"
#include "platform/os_error.hpp"
#include "platform/page_event_delivery.hpp"
#include "platform/page_event_queue.hpp"
#include "platform/page_origin.hpp"
#include "platform/resize_geometry.hpp"
#include "platform/virtual_keys.hpp"

namespace velmoria::platform {
namespace {

using gtk::call_on_main;
using gtk::post_to_main;

// Shared by the window and every handle given out, so a handle used after the
// window is gone fails instead of touching freed widgets.
// The last primary-button press on the page: the display server's move-drag
// must start from the press that is still held. `move_pending` is set when the
// page asked for a drag; the move starts once the pointer has really moved, so
// that a click stays a click (the display server's move takes the release).
struct PrimaryPress {
  guint button = 0;
  gint x_root = 0;
  gint y_root = 0;
  guint32 time = 0;
  bool move_pending = false;
};

struct WindowState {
  GtkWindow* window = nullptr;  // null once destroyed; only read on the main thread
  WebKitWebView* view = nullptr;
  std::optional<PrimaryPress> last_press;
  // Set while the launcher keeps the window maximized itself (no window
  // manager to do it); main thread only.
  OwnMaximize own_maximize;
  std::string scheme;  // the launcher's own page: <scheme>://<host>/
  std::string host;
  PageEventQueue events;
  // Replies waiting for the events emitted before them (main thread only).
  HeldReplies held_replies;

  bool shows_own_page() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && is_page_origin_url(uri, scheme, host);
  }
};

// Without a GPU WebKit composites through a software rasteriser, which redraws
// the whole window for every changed frame: tens of milliseconds of CPU time
// each, so a blinking caret or a pulsing dot keeps cores busy. Drawn without
// compositing, a frame costs only what changed. A machine whose GPU the
// toolkit can use has a DRM render node.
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

std::string gone() {
  return "the window no longer exists";
}

std::string no_pointer() {
  return "there is no pointer to follow";
}

// Only X11 lets a client read global positions and place its own window.
bool display_has_screen_positions(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display);
}

// The seat's pointer; a compositor may offer a seat without one, or no seat.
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

class GtkWindowHandle : public WindowHandle {
 public:
  explicit GtkWindowHandle(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  std::expected<bool, std::string> is_maximized() override {
    return query_state([](WindowState& state) {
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
    return act_on_state([](WindowState& state) {
      if (gtk::manager_maximizes(state.window))
        gtk_window_maximize(state.window);
      else
        gtk::maximize_by_itself(state.window, state.own_maximize);
    });
  }
  std::expected<void, std::string> unmaximize() override {
    return act_on_state([](WindowState& state) {
      if (!gtk::restore_by_itself(state.window, state.own_maximize))
        gtk_window_unmaximize(state.window);
    });
  }
  std::expected<void, std::string> minimize() override { return act(gtk_window_iconify); }
  std::expected<void, std::string> close() override { return act(gtk_window_close); }
  bool has_screen_positions() override {
    return call_on_main([state = state_] {
      return state->window &&
             display_has_screen_positions(gtk_widget_get_display(GTK_WIDGET(state->window)));
    });
  }
  std::expected<ScreenPoint, std::string> pointer_position() override {
    return call_on_main([state = state_]() -> std::expected<ScreenPoint, std::string> {
      if (!state->window)
        return std::unexpected(gone());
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
        return std::unexpected(gone());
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
        return std::unexpected(gone());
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
        return std::unexpected(gone());
      return ask(*state);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act_on_state(Action action) {
    return call_on_main([state = state_, action]() -> std::expected<void, std::string> {
      if (!state->window)
        return std::unexpected(gone());
      action(*state);
      return {};
    });
  }
  template <typename Query>
  std::expected<bool, std::string> query(Query ask) {
    return call_on_main([state = state_, ask]() -> std::expected<bool, std::string> {
      if (!state->window)
        return std::unexpected(gone());
      return ask(state->window);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act(Action action) {
    return call_on_main([state = state_, action]() -> std::expected<void, std::string> {
      if (!state->window)
        return std::unexpected(gone());
      action(state->window);
      return {};
    });
  }

  std::shared_ptr<WindowState> state_;
};

void send_event_batches(const std::shared_ptr<WindowState>& state);

void on_event_batch_done(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<WindowState>> state(
      static_cast<std::shared_ptr<WindowState>*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                              result, &error))
    g_object_unref(value);
  // A batch that failed (a reload, a crashed web process) is dropped like a
  // single failed event was.
  if (error)
    g_error_free(error);
  (*state)->events.batch_done();
  send_event_batches(*state);
}

// Main thread. Sends the next batch when none is running, then any replies it
// frees. The batch's text goes to the page as the argument of a function
// instead of inside a script, so the page's engine has no script to parse
// for it, only the JSON.
void send_event_batches(const std::shared_ptr<WindowState>& state) {
  deliver_page_events(
      state->events, state->held_replies, [&state] { return state->shows_own_page(); },
      [&state](const std::string& batch) {
        static constexpr char body[] =
            "window.__velmoria && window.__velmoria._dispatchBatch(batch);";
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        // Entries are made UTF-8 already; a string value must be.
        gchar* text = g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)
                          ? g_strndup(batch.data(), batch.size())
                          : g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size()));
        g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_take_string(text));
        webkit_web_view_call_async_javascript_function(
            state->view, body, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
            on_event_batch_done, new std::shared_ptr<WindowState>(state));
        return true;
      });
}

class PageEvents : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (state_->events.push(page_event_entry(event, payload)))
      post_to_main([state = state_] { send_event_batches(state); });
  }

 private:
  std::shared_ptr<WindowState> state_;
};

class GtkWebViewHost : public WebViewHost {
 public:
  explicit GtkWebViewHost(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  std::optional<std::string> browser_version() override {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }
  std::expected<void, std::string> reload() override {
    if (!state_->view)
      return std::unexpected(gone());
    webkit_web_view_reload(state_->view);
    return {};
  }
  void make_visible() override {
    if (state_->view)
      gtk_widget_show(GTK_WIDGET(state_->view));
  }
  bool reports_browser_process_exits() const override { return false; }
  std::optional<WebViewSettingsInForce> settings_in_force() override {
    if (!state_->view)
      return std::nullopt;
    return gtk::read_webview_settings(webkit_web_view_get_settings(state_->view));
  }

 private:
  std::shared_ptr<WindowState> state_;
};

// A pending reply and the script context of the call it answers, in which the
// answer's value must be built: answers may come later than the call. Used
// and released on the main thread only.
struct ReplyHolder {
  ReplyHolder(WebKitScriptMessageReply* pending, JSCContext* call_context)
      : reply(webkit_script_message_reply_ref(pending)),
        context(JSC_CONTEXT(g_object_ref(call_context))) {}
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  ~ReplyHolder() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// The page may load nothing but its own documents, and files dropped on the
// window never navigate it: the shell takes them.
constexpr GtkTargetEntry drop_targets[] = {
    {const_cast<gchar*>("text/uri-list"), 0, 0},
    {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 1},
    {const_cast<gchar*>("text/plain"), 0, 2},
};

class GtkAppWindow : public AppWindow {
 public:
  GtkAppWindow(AppWindowConfig config, AssetResolver assets, PageCallHandler calls)
      : config_(std::move(config)),
        assets_(std::move(assets)),
        calls_(std::move(calls)),
        state_(std::make_shared<WindowState>()),
        handle_(std::make_shared<GtkWindowHandle>(state_)),
        events_(std::make_shared<PageEvents>(state_)),
        host_(state_) {
    state_->scheme = config_.scheme;
    state_->host = config_.host;
  }

  ~GtkAppWindow() override {
    if (state_->window)
      gtk_widget_destroy(GTK_WIDGET(state_->window));
  }

  void build() {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, config_.scheme.c_str(), serve_asset, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, config_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.scheme.c_str());

    // The bridge reaches only the top document of the launcher's own page: the
    // scripts are injected there alone, and the message handler lives in a
    // script world of its own that only the relay runs in.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string own_pages = config_.scheme + "://" + config_.host + "/*";
    const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* transport = webkit_user_script_new(
        config_.transport_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, transport);
    webkit_user_script_unref(transport);
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        config_.relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, config_.bridge_world.c_str(), allow_list,
        nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
    WebKitUserStyleSheet* fonts =
        webkit_user_style_sheet_new(linux_font_stacks, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_AUTHOR, allow_list, nullptr);
    webkit_user_content_manager_add_style_sheet(content, fonts);
    webkit_user_style_sheet_unref(fonts);
    const std::string signal = "script-message-with-reply-received::" + config_.message_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_call), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, config_.message_handler.c_str(), config_.bridge_world.c_str());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, config_.developer_tools);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    gtk::apply_webview_tuning(settings, config_.webview_tuning);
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
      add_resize_grips(GTK_OVERLAY(layers));
    gtk_container_add(GTK_CONTAINER(window), layers);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_page_press), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_page_release), this);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_page_motion), this);
    // Drops go to the window instead of the web view, which would open them.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, drop_targets, G_N_ELEMENTS(drop_targets),
                      GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(on_drag_data_received), this);

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(on_key_release), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);

    state_->window = GTK_WINDOW(window);
    state_->view = view;
    gtk::set_main_window(state_->window);
    const std::string uri = config_.scheme + "://" + config_.host + config_.start_path;
    webkit_web_view_load_uri(view, uri.c_str());
  }

  const std::string& label() const override { return config_.label; }
  std::shared_ptr<WindowHandle> window_handle() override { return handle_; }
  std::shared_ptr<EventSink> page_events() override { return events_; }
  WebViewHost& web_view() override { return host_; }
  void on_close(std::function<void()> handler) override { close_handler_ = std::move(handler); }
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
    char css[96];
    std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }",
                  config_.background_red, config_.background_green, config_.background_blue,
                  config_.background_alpha / 255.0);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = self->config_.scheme + "://" + self->config_.host + "/";
    std::optional<AssetResponse> asset;
    if (uri.starts_with(prefix)) {
      // The path alone: no query or fragment selects a different file.
      std::string path = webkit_uri_scheme_request_get_path(request);
      asset = self->assets_(path);
    }
    const std::string body = asset ? asset->body : std::string("not found");
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    if (asset) {
      webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
      webkit_uri_scheme_response_set_status(response, 200, "OK");
      if (asset->mime_type.starts_with("text/html") &&
          !self->config_.content_security_policy.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    self->config_.content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes them
      }
    } else {
      webkit_uri_scheme_response_set_content_type(response, "text/plain");
      webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    // Only the launcher's own page may call; the handler is out of reach of
    // other documents anyway, this is the second lock on the door.
    if (!self->state_->shows_own_page()) {
      const char* uri = self->state_->view ? webkit_web_view_get_uri(self->state_->view) : nullptr;
      webkit_script_message_reply_return_error_message(
          reply, "Refused: only the launcher's own page may call the launcher.");
      if (self->host_.on_refused)
        self->host_.on_refused({RefusedKind::page_call, uri ? uri : ""});
      return TRUE;
    }
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(
          reply, "malformed call: expected the call as a JSON text");
      return TRUE;
    }
    char* call = jsc_value_to_string(value);
    const std::string message = call ? call : "";
    g_free(call);
    auto holder = std::make_shared<ReplyHolder>(reply, jsc_value_get_context(value));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    PageReply answer = [holder, answered, state = self->state_](
                           std::expected<nlohmann::ordered_json, std::string> result) {
      if (answered->exchange(true))
        return;
      // Events emitted before the answer reach the page before it: the answer
      // waits for them, and they keep going one batch at a time.
      const std::uint64_t events_before = state->events.mark();
      post_to_main([holder, state, events_before, result = std::move(result)] {
        auto send = [holder, result] {
          if (result) {
            // The answer travels as its JSON text, which the transport parses:
            // WebKit's own value conversion does not keep the order of keys.
            const std::string text =
                result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            JSCValue* reply_value = jsc_value_new_string(holder->context, text.c_str());
            webkit_script_message_reply_return_value(holder->reply, reply_value);
            g_object_unref(reply_value);
          } else {
            webkit_script_message_reply_return_error_message(holder->reply, result.error().c_str());
          }
        };
        if (state->held_replies.send_or_hold(state->events, events_before, std::move(send)))
          send_event_batches(state);
      });
    };
    self->calls_(self->config_.label, message, std::move(answer));
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (self->close_handler_)
      self->close_handler_();
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    gtk::set_main_window(nullptr);
    self->state_->window = nullptr;
    self->state_->view = nullptr;
    if (self->close_handler_)
      self->close_handler_();
    gtk_main_quit();
  }

  // WebKit hands a key the page did not consume back to GTK, which raises the
  // view's key signal a second time with the same event: only its first
  // delivery is the user's key.
  bool is_redelivery(const GdkEventKey* event) {
    const SeenKey key{event->type, event->time, event->hardware_keycode, event->keyval};
    if (last_key_ && *last_key_ == key)
      return true;
    last_key_ = key;
    return false;
  }

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (!self->host_.on_key || self->is_redelivery(event))
      return FALSE;
    const KeyEvent key{KeyEventKind::key_down, windows_virtual_key(event->keyval)};
    return self->host_.on_key(key) ? TRUE : FALSE;
  }

  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (!self->host_.on_key || self->is_redelivery(event))
      return FALSE;
    const KeyEvent key{KeyEventKind::key_up, windows_virtual_key(event->keyval)};
    return self->host_.on_key(key) ? TRUE : FALSE;
  }

  static gboolean on_page_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
      self->state_->last_press = PrimaryPress{event->button, static_cast<gint>(event->x_root),
                                              static_cast<gint>(event->y_root), event->time, false};
    }
    return FALSE;  // the page gets every press
  }

  static gboolean on_page_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (event->button == GDK_BUTTON_PRIMARY)
      self->state_->last_press.reset();
    return FALSE;
  }

  static gboolean on_page_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    auto& press = self->state_->last_press;
    if (!press || !press->move_pending || !(event->state & GDK_BUTTON1_MASK))
      return FALSE;
    if (!gtk_drag_check_threshold(view, press->x_root, press->y_root,
                                  static_cast<gint>(event->x_root),
                                  static_cast<gint>(event->y_root)))
      return FALSE;
    const PrimaryPress start = *press;
    press.reset();
    gtk_window_begin_move_drag(self->state_->window, static_cast<gint>(start.button), start.x_root,
                               start.y_root, start.time);
    return TRUE;
  }

  struct ResizeGrip {
    GdkWindowEdge edge;
    GtkAlign horizontal;
    GtkAlign vertical;
    bool across;  // spans the whole side rather than a corner
    const char* cursor;
    ResizeSides sides;
  };

  static constexpr int grip_thickness = 5;
  static constexpr int corner_grip = 12;
  static constexpr ResizeGrip resize_grips[] = {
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

  struct GripPress {
    GtkAppWindow* self;
    const ResizeGrip* grip;
  };

  // An X11 display without a window manager that resizes windows: GTK's own
  // stand-in moves the window when a left or top edge meets the minimum size,
  // so the launcher resizes itself, following the pointer like the drag does.
  static bool resizes_itself(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    return GDK_IS_X11_SCREEN(screen) &&
           !gdk_x11_screen_supports_net_wm_hint(
               screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
  }

  struct OwnResize {
    ResizeSides sides;
    ScreenPoint pointer_start;
    ScreenRect start;
  };

  static gboolean on_own_resize_step(gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    GtkWindow* window = self->state_->window;
    GdkDevice* pointer = window ? seat_pointer(window) : nullptr;
    if (!self->own_resize_ || !pointer || !primary_button_held(window)) {
      self->own_resize_.reset();
      return G_SOURCE_REMOVE;
    }
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const OwnResize& resize = *self->own_resize_;
    const ScreenRect rect = resized_window(resize.start, resize.sides,
                                           {x - resize.pointer_start.x, y - resize.pointer_start.y},
                                           self->config_.min_width, self->config_.min_height);
    gtk_window_move(window, rect.x, rect.y);
    gtk_window_resize(window, rect.width, rect.height);
    return G_SOURCE_CONTINUE;
  }

  void add_resize_grips(GtkOverlay* layers) {
    for (const ResizeGrip& grip : resize_grips) {
      GtkWidget* area = gtk_event_box_new();
      // Its own input window carries the cursor; it draws nothing, so the page
      // shows through.
      gtk_widget_set_app_paintable(area, TRUE);
      g_signal_connect(area, "draw",
                       G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) { return TRUE; }), nullptr);
      const bool sideways = grip.horizontal != GTK_ALIGN_FILL;
      const int width = grip.across ? (sideways ? grip_thickness : -1) : corner_grip;
      const int height = grip.across ? (sideways ? -1 : grip_thickness) : corner_grip;
      gtk_widget_set_size_request(area, width, height);
      gtk_widget_set_halign(area, grip.horizontal);
      gtk_widget_set_valign(area, grip.vertical);
      gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(area, "realize", G_CALLBACK(on_grip_realize),
                       const_cast<ResizeGrip*>(&grip));
      grip_presses_.push_back(std::make_unique<GripPress>(GripPress{this, &grip}));
      g_signal_connect(area, "button-press-event", G_CALLBACK(on_grip_press),
                       grip_presses_.back().get());
      gtk_overlay_add_overlay(layers, area);
      grips_.push_back(area);
    }
  }

  static void on_grip_realize(GtkWidget* area, gpointer data) {
    const auto* grip = static_cast<const ResizeGrip*>(data);
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(area), grip->cursor);
    gdk_window_set_cursor(gtk_widget_get_window(area), cursor);
    if (cursor)
      g_object_unref(cursor);
  }

  static gboolean on_grip_press(GtkWidget* area, GdkEventButton* event, gpointer data) {
    const auto* press = static_cast<const GripPress*>(data);
    const ResizeGrip* grip = press->grip;
    GtkAppWindow* self = press->self;
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
      return FALSE;
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(area));
    // Maximized by the launcher itself: its edges stay where they are.
    if (self->state_->own_maximize.active())
      return TRUE;
    if (resizes_itself(area)) {
      if (!self->own_resize_) {
        ScreenRect start;
        gtk_window_get_position(window, &start.x, &start.y);
        gtk_window_get_size(window, &start.width, &start.height);
        self->own_resize_ = OwnResize{
            grip->sides,
            {static_cast<std::int32_t>(event->x_root), static_cast<std::int32_t>(event->y_root)},
            start};
        g_timeout_add(8, on_own_resize_step, self);
      }
      return TRUE;
    }
    gtk_window_begin_resize_drag(window, grip->edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
    return TRUE;
  }

  // A maximized or full-screen window does not resize from its edges.
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const bool fixed =
        (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
    for (GtkWidget* grip : self->grips_)
      gtk_widget_set_visible(grip, !fixed);
    return FALSE;
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (!self->host_.on_process_failed)
      return;
    ProcessFailure failure;
    // WebKitGTK runs the page in one web process and tells only why it ended;
    // the handlers decide what such an end means.
    failure.kind = static_cast<std::int32_t>(ProcessFailedKind::render_process_exited);
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED:
        failure.description = "web process crashed";
        break;
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        failure.description = "web process exceeded its memory limit";
        break;
      case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        failure.description = "web process terminated by the application";
        break;
    }
    self->host_.on_process_failed(failure);
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED && !self->load_failed_ &&
        self->host_.on_navigation_completed) {
      const char* uri = webkit_web_view_get_uri(view);
      self->host_.on_navigation_completed({true, 0, uri ? uri : ""});
    }
    if (event == WEBKIT_LOAD_STARTED)
      self->load_failed_ = false;
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    self->load_failed_ = true;
    if (self->host_.on_navigation_completed) {
      self->host_.on_navigation_completed(
          {false, error ? error->code : 0, failing_uri ? failing_uri : ""});
    }
    return FALSE;
  }

  // The page's alert and confirm as the launcher's own dialogs: captioned with
  // the product's name, modal to the window, the text as plain text, Enter for
  // OK and Escape for Cancel. Answered asynchronously: WebKit holds the page's
  // script until the dialog is closed, and the window keeps drawing.
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
      return FALSE;  // prompts and leave-page questions keep WebKit's own
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* box = gtk_message_dialog_new(
        self->state_->window,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), self->config_.dialog_caption.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk::fit_to_main_window(GTK_WINDOW(box));
    webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(on_script_dialog_response), dialog);
    gtk_window_present(GTK_WINDOW(box));
    return TRUE;
  }

  static void on_script_dialog_response(GtkDialog* box, gint response, gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
    gtk_widget_destroy(GTK_WIDGET(box));
  }

  void refuse(RefusedKind kind, const char* uri) {
    if (host_.on_refused)
      host_.on_refused({kind, uri ? uri : ""});
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    const char* uri = nullptr;
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_page_origin_url(uri, self->config_.scheme, self->config_.host)) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
          self->refuse(RefusedKind::navigation, uri);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        webkit_policy_decision_ignore(decision);
        self->refuse(RefusedKind::new_window, uri);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // A document whose response comes from elsewhere (a redirect) is refused too.
        uri = webkit_uri_request_get_uri(
            webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
        if (uri && is_page_origin_url(uri, self->config_.scheme, self->config_.host))
          return FALSE;  // WebKit's own handling (show it, or download what it cannot show)
        webkit_policy_decision_ignore(decision);
        self->refuse(RefusedKind::navigation, uri);
        return TRUE;
      }
      default:
        return FALSE;
    }
  }

  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint,
                                    GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    DroppedItems dropped;
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
      for (gchar** uri = uris; *uri; ++uri) {
        // Only local files become paths; GLib decodes the escapes and refuses
        // a file URI that names another host.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
          dropped.paths.emplace_back(path);
          g_free(path);
        } else {
          dropped.ignored.emplace_back(*uri);
        }
      }
      g_strfreev(uris);
    } else if (guchar* text = gtk_selection_data_get_text(selection)) {
      dropped.ignored.emplace_back(reinterpret_cast<const char*>(text));
      g_free(text);
    }
    if (self->host_.on_dropped && (!dropped.paths.empty() || !dropped.ignored.empty()))
      self->host_.on_dropped(dropped);
  }

  AppWindowConfig config_;
  AssetResolver assets_;
  PageCallHandler calls_;
  std::shared_ptr<WindowState> state_;
  std::shared_ptr<GtkWindowHandle> handle_;
  std::shared_ptr<PageEvents> events_;
  GtkWebViewHost host_;
  std::function<void()> close_handler_;
  bool load_failed_ = false;
  struct SeenKey {
    GdkEventType type;
    guint32 time;
    guint16 hardware_keycode;
    guint keyval;
    bool operator==(const SeenKey&) const = default;
  };
  std::optional<SeenKey> last_key_;
  std::vector<GtkWidget*> grips_;
  std::vector<std::unique_ptr<GripPress>> grip_presses_;
  std::optional<OwnResize> own_resize_;
};

}  // namespace

std::expected<std::unique_ptr<AppWindow>, std::string> AppWindow::create(AppWindowConfig config,
                                                                         AssetResolver assets,
                                                                         PageCallHandler calls) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("cannot open a display for the launcher window");
  }
  gtk::mark_main_thread();
  auto window =
      std::make_unique<GtkAppWindow>(std::move(config), std::move(assets), std::move(calls));
  window->build();
  return window;
}

}  // namespace velmoria::platform
