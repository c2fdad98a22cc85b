// The Linux application shell: a GTK window holding a WebKitGTK web view that
// shows the embedded page from a custom URI scheme. It stands in for the
// Windows shell's window and its WebView2 web view.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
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
#include "platform/gtk/virtual_keys.hpp"
#include "platform/os_error.hpp"
#include "platform/page_event_queue.hpp"
#include "platform/page_origin.hpp"

namespace velmoria::platform {
namespace {

using gtk::call_on_main;
using gtk::post_to_main;

// Shared by the window and every handle given out, so a handle used after the
// window is gone fails instead of touching freed widgets.
struct WindowState {
  GtkWindow* window = nullptr;  // null once destroyed; only read on the main thread
  WebKitWebView* view = nullptr;
  std::string scheme;  // the launcher's own page: <scheme>://<host>/
  std::string host;
  PageEventQueue events;
  // Replies waiting for the events emitted before them (main thread only).
  std::vector<std::pair<std::uint64_t, std::function<void()>>> held_replies;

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

std::string gone() {
  return "the window no longer exists";
}

class GtkWindowHandle : public WindowHandle {
 public:
  explicit GtkWindowHandle(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  std::expected<bool, std::string> is_maximized() override {
    return query([](GtkWindow* window) { return gtk_window_is_maximized(window) == TRUE; });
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
  std::expected<void, std::string> maximize() override { return act(gtk_window_maximize); }
  std::expected<void, std::string> unmaximize() override { return act(gtk_window_unmaximize); }
  std::expected<void, std::string> minimize() override { return act(gtk_window_iconify); }
  std::expected<void, std::string> close() override { return act(gtk_window_close); }
  std::expected<void, std::string> begin_drag() override {
    // The window manager's own move-drag, started where the pointer is now; it
    // follows the pointer until the button is released.
    return act([](GtkWindow* window) {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!pointer)
        return;
      gint x = 0;
      gint y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    });
  }

 private:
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

void send_event_batches(const std::shared_ptr<WindowState>& state, bool force);
void send_held_replies(const std::shared_ptr<WindowState>& state);

void on_event_batch_done(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<WindowState>> state(
      static_cast<std::shared_ptr<WindowState>*>(data));
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  // A batch that failed (a reload, a crashed web process) is dropped like a
  // single failed event was.
  if (error)
    g_error_free(error);
  (*state)->events.batch_done();
  send_event_batches(*state, false);
}

// Main thread. Sends the held replies whose events have all run in the page.
void send_held_replies(const std::shared_ptr<WindowState>& state) {
  auto& held = state->held_replies;
  for (std::size_t index = 0; index < held.size();) {
    if (!state->events.delivered(held[index].first)) {
      ++index;
      continue;
    }
    const std::function<void()> send = std::move(held[index].second);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
    send();
  }
}

// Main thread. Without `force`, sends the next batch only when none is running.
void send_event_batches(const std::shared_ptr<WindowState>& state, bool force) {
  while (std::optional<std::string> script = state->events.take_batch(force)) {
    // Native events are for the launcher's page alone.
    if (!state->shows_own_page()) {
      state->events.batch_done();
      continue;
    }
    webkit_web_view_evaluate_javascript(
        state->view, script->data(), static_cast<gssize>(script->size()), nullptr, nullptr, nullptr,
        on_event_batch_done, new std::shared_ptr<WindowState>(state));
    if (!force)
      break;
  }
  send_held_replies(state);
}

class PageEvents : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    // Both parts are JSON texts, so nothing in them can break out of the call.
    std::string statement = "window.__velmoria && window.__velmoria._dispatch(" +
                            nlohmann::json(std::string(event)).dump() + ", " +
                            payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                            ");";
    if (state_->events.push(std::move(statement)))
      post_to_main([state = state_] { send_event_batches(state, false); });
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
    if (config_.centred)
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    paint_background(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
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

    state_->window = GTK_WINDOW(window);
    state_->view = view;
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
        if (state->events.delivered(events_before)) {
          send();
          return;
        }
        state->held_replies.emplace_back(events_before, std::move(send));
        send_event_batches(state, false);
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
    self->state_->window = nullptr;
    self->state_->view = nullptr;
    if (self->close_handler_)
      self->close_handler_();
    gtk_main_quit();
  }

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (!self->host_.on_key)
      return FALSE;
    const KeyEvent key{KeyEventKind::key_down, windows_virtual_key(event->keyval)};
    return self->host_.on_key(key) ? TRUE : FALSE;
  }

  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkAppWindow*>(data);
    if (!self->host_.on_key)
      return FALSE;
    const KeyEvent key{KeyEventKind::key_up, windows_virtual_key(event->keyval)};
    return self->host_.on_key(key) ? TRUE : FALSE;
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

namespace {

void* run_body(void* data) {
  auto* body = static_cast<std::function<void()>*>(data);
  (*body)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0)
    error = pthread_create(&thread, &attributes, run_body, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return std::unexpected(os_error_text(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velmoria::platform
