// The Windows application shell: a frameless Win32 window holding a WebView2
// web view that shows the embedded page, served on the launcher's own origin.
#include "platform/win32/webview2/webview2_app_window.hpp"

#include <shellscalingapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <atomic>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dropped_files.hpp"
#include "platform/page_event_delivery.hpp"
#include "platform/page_event_queue.hpp"
#include "platform/page_origin.hpp"
#include "platform/win32/webview2/com.hpp"
#include "platform/win32/webview2/environment_options.hpp"
#include "platform/win32/webview2/frameless_geometry.hpp"
#include "platform/win32/webview2/page_messages.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/window_position_win32.hpp"

#ifndef VELMORIA_WEBVIEW2_TARGET_VERSION
#define VELMORIA_WEBVIEW2_TARGET_VERSION ""
#endif

namespace velmoria::platform::win32::webview2 {
namespace {

constexpr UINT run_task_message = WM_APP + 1;
constexpr wchar_t task_window_class_name[] = L"VelmoriaLauncherTasks";

std::string gone() {
  return "the window no longer exists";
}

std::string page_origin() {
  return std::string(page_scheme) + "://" + std::string(page_host);
}

std::wstring wide(std::string_view text) {
  return wide_from_utf8(text);
}

std::string narrow(std::wstring_view text) {
  return utf8_from_wide(text);
}

// Shared by the window, every handle given out and every pending reply, so
// that one used after the window is gone fails instead of touching it.
struct ShellState {
  DWORD main_thread = 0;
  std::atomic<HWND> window{nullptr};
  std::atomic<HWND> tasks{nullptr};  // message-only window that runs posted tasks
  // Main thread only from here on.
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  PageEventQueue events;
  // Replies waiting for the events emitted before them.
  HeldReplies held_replies;
  // Counts the page's documents: a reply to a call of an earlier document is
  // not posted into a later one.
  std::uint64_t document = 0;

  bool on_main_thread() const { return GetCurrentThreadId() == main_thread; }

  std::optional<std::string> shown_url() const {
    if (!view)
      return std::nullopt;
    LPWSTR source = nullptr;
    if (FAILED(view->get_Source(&source)))
      return std::nullopt;
    return narrow(take_co_text(source));
  }

  bool shows_own_page() const {
    const auto url = shown_url();
    return url && is_page_origin_url(*url, page_scheme, page_host);
  }
};

// Queues `task` for the main thread; false when nothing runs tasks any more.
bool post_to_main(const std::shared_ptr<ShellState>& state, std::function<void()> task) {
  const HWND tasks = state->tasks.load();
  if (!tasks)
    return false;
  auto* posted = new std::function<void()>(std::move(task));
  if (!PostMessageW(tasks, run_task_message, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    return false;
  }
  return true;
}

// Runs `task` on the main thread and waits for its answer; at once when
// already there. `Task` answers std::expected<T, std::string>.
template <typename Task>
auto call_on_main(const std::shared_ptr<ShellState>& state, Task task)
    -> std::invoke_result_t<Task> {
  using Result = std::invoke_result_t<Task>;
  if (state->on_main_thread())
    return task();
  auto promise = std::make_shared<std::promise<Result>>();
  auto answer = promise->get_future();
  if (!post_to_main(state,
                    [promise, task = std::move(task)]() mutable { promise->set_value(task()); })) {
    return std::unexpected(gone());
  }
  return answer.get();
}

LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_task_message) {
    const std::unique_ptr<std::function<void()>> task(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class Win32WindowHandle : public WindowHandle {
 public:
  explicit Win32WindowHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::expected<bool, std::string> is_maximized() override {
    return query([](HWND window) { return IsZoomed(window) != FALSE; });
  }
  std::expected<bool, std::string> is_visible() override {
    return query([](HWND window) { return IsWindowVisible(window) != FALSE; });
  }
  std::expected<bool, std::string> is_minimized() override {
    return query([](HWND window) { return IsIconic(window) != FALSE; });
  }
  std::expected<bool, std::string> is_focused() override {
    return query([](HWND window) { return GetForegroundWindow() == window; });
  }
  std::expected<void, std::string> maximize() override {
    return act([](HWND window) { ShowWindow(window, SW_MAXIMIZE); });
  }
  std::expected<void, std::string> unmaximize() override {
    return act([](HWND window) { ShowWindow(window, SW_RESTORE); });
  }
  std::expected<void, std::string> minimize() override {
    return act([](HWND window) { ShowWindow(window, SW_MINIMIZE); });
  }
  std::expected<void, std::string> close() override {
    return act([](HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); });
  }

  // The drag thread's calls go straight to the system, from its own thread.
  bool has_screen_positions() override { return true; }
  std::expected<ScreenPoint, std::string> pointer_position() override { return cursor_position(); }
  std::expected<bool, std::string> primary_button_down() override {
    return win32::primary_button_down();
  }
  std::expected<ScreenPoint, std::string> position() override {
    const HWND window = state_->window.load();
    if (!window)
      return std::unexpected(gone());
    return window_position(window);
  }
  std::expected<void, std::string> move_to(ScreenPoint top_left) override {
    const HWND window = state_->window.load();
    if (!window)
      return std::unexpected(gone());
    return move_window(window, top_left);
  }
  std::expected<void, std::string> begin_drag() override {
    return call_on_main(state_, [state = state_]() -> std::expected<void, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(gone());
      return begin_system_move(window);
    });
  }

 private:
  template <typename Query>
  std::expected<bool, std::string> query(Query ask) {
    return call_on_main(state_, [state = state_, ask]() -> std::expected<bool, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(gone());
      return ask(window);
    });
  }
  template <typename Action>
  std::expected<void, std::string> act(Action action) {
    return call_on_main(state_, [state = state_, action]() -> std::expected<void, std::string> {
      const HWND window = state->window.load();
      if (!window)
        return std::unexpected(gone());
      action(window);
      return {};
    });
  }

  std::shared_ptr<ShellState> state_;
};

// An event handler that hands the event's arguments to `handle`.
template <typename Handler, typename Handle>
ComPtr<Handler> on_event(Handle handle) {
  return make_callback<Handler>([handle = std::move(handle)](auto*, auto* args) {
    handle(args);
    return S_OK;
  });
}

// Main thread. Sends the next batch when none is running, then any replies it frees.
void send_event_batches(const std::shared_ptr<ShellState>& state) {
  deliver_page_events(
      state->events, state->held_replies, [&state] { return state->shows_own_page(); },
      [&state](const std::string& batch) {
        auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
            [state](HRESULT, LPCWSTR) -> HRESULT {
              // A batch that failed (a reload, a crashed renderer) is dropped.
              state->events.batch_done();
              send_event_batches(state);
              return S_OK;
            });
        return SUCCEEDED(
            state->view->ExecuteScript(wide(page_batch_script(batch)).c_str(), done.get()));
      });
}

class PageEvents : public EventSink {
 public:
  explicit PageEvents(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (state_->events.push(page_event_entry(event, payload)))
      post_to_main(state_, [state = state_] { send_event_batches(state); });
  }

 private:
  std::shared_ptr<ShellState> state_;
};

class WebView2Host : public WebViewHost {
 public:
  explicit WebView2Host(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::optional<std::string> browser_version() override {
    if (!state_->environment)
      return std::nullopt;
    LPWSTR version = nullptr;
    if (FAILED(state_->environment->get_BrowserVersionString(&version)))
      return std::nullopt;
    std::string text = narrow(take_co_text(version));
    if (text.empty())
      return std::nullopt;
    return text;
  }
  std::expected<void, std::string> reload() override {
    if (!state_->view)
      return std::unexpected(gone());
    const HRESULT result = state_->view->Reload();
    if (FAILED(result))
      return std::unexpected(hresult_text(result));
    return {};
  }
  void make_visible() override {
    if (!state_->controller)
      return;
    // The web view learns where its window went, then shows itself.
    state_->controller->NotifyParentWindowPositionChanged();
    state_->controller->put_IsVisible(TRUE);
  }
  bool reports_browser_process_exits() const override { return true; }

 private:
  std::shared_ptr<ShellState> state_;
};

// Pumps the message queue until `done` holds; false when the queue ended.
bool pump_until(const bool& done) {
  MSG message{};
  while (!done) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (got < 0)
      return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

UINT primary_monitor_dpi(HMONITOR monitor) {
  UINT x = USER_DEFAULT_SCREEN_DPI;
  UINT y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
    return USER_DEFAULT_SCREEN_DPI;
  return x;
}

UINT window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

ScreenRect screen_rect(const RECT& rect) {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::optional<RECT> work_area_of(HWND window) {
  MONITORINFO info{};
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

// The folder in which the web view keeps its profile: the application's own
// folder among the user's local application data.
std::wstring user_data_folder(const std::string& application_identifier) {
  if (application_identifier.empty())
    return {};
  std::wstring base;
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, std::size(buffer));
  if (length > 0 && length < std::size(buffer)) {
    base.assign(buffer, length);
  } else {
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)))
      base = known;
    CoTaskMemFree(known);
  }
  if (base.empty())
    return {};
  return base + L"\\" + wide(application_identifier);
}

// The path of a request on the page's origin, without query or fragment;
// nothing for any other address.
std::optional<std::string> page_path(std::string_view url) {
  const std::string origin = page_origin();
  if (!url.starts_with(origin) || !url.substr(origin.size()).starts_with('/'))
    return std::nullopt;
  std::string_view path = url.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

class Win32AppWindow : public AppWindow {
 public:
  Win32AppWindow(AppWindowConfig config, AssetResolver assets, PageCallHandler calls,
                 WebView2Runtime runtime)
      : config_(std::move(config)),
        assets_(std::move(assets)),
        calls_(std::move(calls)),
        runtime_(std::move(runtime)),
        state_(std::make_shared<ShellState>()),
        handle_(std::make_shared<Win32WindowHandle>(state_)),
        events_(std::make_shared<PageEvents>(state_)),
        host_(state_) {
    state_->main_thread = GetCurrentThreadId();
  }

  ~Win32AppWindow() override {
    if (state_->controller)
      state_->controller->Close();
    state_->view.reset();
    state_->controller.reset();
    if (const HWND window = state_->window.exchange(nullptr)) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (const HWND tasks = state_->tasks.exchange(nullptr))
      DestroyWindow(tasks);
    // Every web view object goes before COM does; held replies hold the state.
    state_->held_replies.clear();
    state_->environment.reset();
    // The class carries this window's brush: the next window registers anew.
    UnregisterClassW(window_class_name, GetModuleHandleW(nullptr));
    UnregisterClassW(task_window_class_name, GetModuleHandleW(nullptr));
    if (background_)
      DeleteObject(background_);
    if (com_initialized_)
      CoUninitialize();
  }

  // Builds the window and the web view; the error is the box's text, already
  // shown when `fatal` is set.
  std::expected<void, std::string> build() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
      return fail_unavailable(com, "COM: " + hresult_text(com));
    com_initialized_ = true;
    if (auto created = create_windows(); !created)
      return created;

    const auto create_environment = runtime_.load();
    if (!create_environment)
      return fail(create_environment.error());
    if (auto environment = create_environment_with(*create_environment); !environment)
      return environment;
    if (auto controller = create_controller(); !controller)
      return controller;
    return configure_web_view();
  }

  const std::string& label() const override { return config_.label; }
  std::shared_ptr<WindowHandle> window_handle() override { return handle_; }
  std::shared_ptr<EventSink> page_events() override { return events_; }
  WebViewHost& web_view() override { return host_; }
  void on_close(std::function<void()> handler) override { close_handler_ = std::move(handler); }
  void run_on_main(std::function<void()> task) override {
    if (state_->on_main_thread() && !state_->tasks.load()) {
      task();
      return;
    }
    post_to_main(state_, std::move(task));
  }

  void run() override {
    const HWND window = state_->window.load();
    if (!window)
      return;
    if (config_.visible) {
      ShowWindow(window, config_.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
      UpdateWindow(window);
    }
    if (config_.focused)
      SetForegroundWindow(window);
    const std::wstring start = wide(page_origin() + config_.start_path);
    state_->view->Navigate(start.c_str());
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  std::unexpected<std::string> fail(std::string text) {
    runtime_.show_error_box(missing_webview_caption, text);
    runtime_.exit_process(1);
    return std::unexpected(std::move(text));
  }
  std::unexpected<std::string> fail_unavailable(HRESULT result, const std::string& reason) {
    return fail(unavailable_runtime_text(result, reason));
  }

  std::expected<void, std::string> create_windows() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW tasks_class{};
    tasks_class.cbSize = sizeof tasks_class;
    tasks_class.lpfnWndProc = task_window_procedure;
    tasks_class.hInstance = instance;
    tasks_class.lpszClassName = task_window_class_name;
    RegisterClassExW(&tasks_class);
    SetLastError(ERROR_SUCCESS);
    const HWND tasks = CreateWindowExW(0, task_window_class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, instance, nullptr);
    if (!tasks)
      return std::unexpected("cannot create the launcher's task window: " +
                             hresult_text(HRESULT_FROM_WIN32(GetLastError())));
    state_->tasks = tasks;

    background_ = CreateSolidBrush(
        RGB(config_.background_red, config_.background_green, config_.background_blue));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = background_;
    window_class.lpszClassName = window_class_name;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    RegisterClassExW(&window_class);

    // Sized and centred on the primary monitor at its scale; the first
    // WM_DPICHANGED corrects the size where the window lands on another.
    const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = primary_monitor_dpi(monitor);
    const int width = physical_pixels(config_.width, dpi);
    const int height = physical_pixels(config_.height, dpi);
    ScreenRect place{CW_USEDEFAULT, CW_USEDEFAULT, width, height};
    if (config_.centred)
      place = centred_in(screen_rect(info.rcWork), width, height);

    DWORD style = WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU | WS_CLIPCHILDREN;
    style |= config_.decorations ? WS_CAPTION : WS_POPUP;
    if (config_.resizable)
      style |= WS_THICKFRAME;
    SetLastError(ERROR_SUCCESS);
    const HWND window = CreateWindowExW(
        WS_EX_APPWINDOW, window_class_name, wide(config_.title).c_str(), style, place.x, place.y,
        place.width, place.height, nullptr, nullptr, instance, this);
    if (!window)
      return std::unexpected("cannot create the launcher window: " +
                             hresult_text(HRESULT_FROM_WIN32(GetLastError())));
    state_->window = window;
    // The frame is gone from now on (WM_NCCALCSIZE): the window is its page.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }

  std::expected<void, std::string> create_environment_with(
      CreateEnvironmentFunction create_environment) {
    EnvironmentOptionValues values;
    // The browser arguments reach the runtime through
    // WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, which the start-up sequence set
    // and the runtime appends to these; naming them here too would pass them
    // twice and keep the "none" mode from dropping them.
    values.target_compatible_browser_version = wide(VELMORIA_WEBVIEW2_TARGET_VERSION);
    const auto options = make_environment_options(std::move(values));
    const std::wstring folder = user_data_folder(config_.application_identifier);

    bool done = false;
    HRESULT outcome = E_FAIL;
    auto state = state_;
    auto completed = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&done, &outcome, state](HRESULT result, ICoreWebView2Environment* environment) {
          // Only while create() waits: a late completion finds `done` set.
          if (done)
            return S_OK;
          outcome = SUCCEEDED(result) && !environment ? E_POINTER : result;
          if (SUCCEEDED(outcome))
            state->environment = ComPtr<ICoreWebView2Environment>(environment);
          done = true;
          return S_OK;
        });
    const HRESULT started = create_environment(nullptr, folder.empty() ? nullptr : folder.c_str(),
                                               options.get(), completed.get());
    if (FAILED(started))
      return fail_unavailable(started, hresult_text(started));
    if (!pump_until(done))
      return std::unexpected(std::string("the launcher ended while its web view was created"));
    if (FAILED(outcome))
      return fail_unavailable(outcome, hresult_text(outcome));
    return {};
  }

  std::expected<void, std::string> create_controller() {
    bool done = false;
    HRESULT outcome = E_FAIL;
    auto state = state_;
    auto completed = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&done, &outcome, state](HRESULT result, ICoreWebView2Controller* controller) {
          if (done)
            return S_OK;
          outcome = SUCCEEDED(result) && !controller ? E_POINTER : result;
          if (SUCCEEDED(outcome))
            state->controller = ComPtr<ICoreWebView2Controller>(controller);
          done = true;
          return S_OK;
        });
    const HRESULT started =
        state_->environment->CreateCoreWebView2Controller(state_->window.load(), completed.get());
    if (FAILED(started))
      return fail_unavailable(started, hresult_text(started));
    if (!pump_until(done))
      return std::unexpected(std::string("the launcher ended while its web view was created"));
    if (FAILED(outcome))
      return fail_unavailable(outcome, hresult_text(outcome));
    if (FAILED(state_->controller->get_CoreWebView2(state_->view.put())) || !state_->view)
      return fail_unavailable(E_NOINTERFACE, "the web view has no page view");
    return {};
  }

  std::expected<void, std::string> configure_web_view() {
    ICoreWebView2* view = state_->view.get();
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
      settings->put_AreDevToolsEnabled(config_.developer_tools ? TRUE : FALSE);
      settings->put_IsWebMessageEnabled(TRUE);
      settings->put_IsScriptEnabled(TRUE);
      settings->put_AreHostObjectsAllowed(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
      // The page's alerts and confirmations are the launcher's own boxes.
      settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    }
    if (const auto coloured = query<ICoreWebView2Controller2>(state_->controller.get())) {
      coloured->put_DefaultBackgroundColor({config_.background_alpha, config_.background_red,
                                            config_.background_green, config_.background_blue});
    }
    fit_web_view();

    EventRegistrationToken token{};
    // Failure handling: the handlers the setup hook installs on the host.
    view->add_ProcessFailed(on_event<ICoreWebView2ProcessFailedEventHandler>([this](auto* args) {
                              on_process_failed(args);
                            }).get(),
                            &token);
    state_->controller->add_AcceleratorKeyPressed(
        on_event<ICoreWebView2AcceleratorKeyPressedEventHandler>([this](auto* args) {
          on_accelerator_key(args);
        }).get(),
        &token);
    view->add_NavigationCompleted(
        on_event<ICoreWebView2NavigationCompletedEventHandler>([this](auto* args) {
          on_navigation_completed(args);
        }).get(),
        &token);

    // The page may load nothing but its own documents, and opens no windows.
    view->add_NavigationStarting(
        on_event<ICoreWebView2NavigationStartingEventHandler>([this](auto* args) {
          on_navigation_starting(args, true);
        }).get(),
        &token);
    view->add_FrameNavigationStarting(
        on_event<ICoreWebView2NavigationStartingEventHandler>([this](auto* args) {
          on_navigation_starting(args, false);
        }).get(),
        &token);
    view->add_NewWindowRequested(
        on_event<ICoreWebView2NewWindowRequestedEventHandler>([this](auto* args) {
          on_new_window(args);
        }).get(),
        &token);
    // The page's own window.close() closes the launcher's window.
    view->add_WindowCloseRequested(
        make_callback<ICoreWebView2WindowCloseRequestedEventHandler>([state = state_](
                                                                         ICoreWebView2*,
                                                                         IUnknown*) {
          if (const HWND window = state->window.load())
            PostMessageW(window, WM_CLOSE, 0, 0);
          return S_OK;
        }).get(),
        &token);

    view->add_ScriptDialogOpening(
        on_event<ICoreWebView2ScriptDialogOpeningEventHandler>([this](auto* args) {
          on_script_dialog(args);
        }).get(),
        &token);

    // The page is served from the embedded assets on its own origin.
    const std::wstring filter = wide(page_origin() + "/*");
    view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view->add_WebResourceRequested(
        on_event<ICoreWebView2WebResourceRequestedEventHandler>([this](auto* args) {
          serve_asset(args);
        }).get(),
        &token);
    view->add_WebMessageReceived(
        on_event<ICoreWebView2WebMessageReceivedEventHandler>([this](auto* args) {
          on_web_message(args);
        }).get(),
        &token);

    // The transport and its relay run at the creation of every document,
    // before the page's own scripts; both return at once outside the
    // launcher's own top document.
    const std::string scripts = "if (window === window.top && window.location.origin === " +
                                nlohmann::json(page_origin()).dump() + ") {\n" +
                                config_.transport_script + "\n}\n" + relay_script(page_origin());
    bool added = false;
    HRESULT outcome = E_FAIL;
    auto completed =
        make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [&added, &outcome](HRESULT result, LPCWSTR) {
              if (added)
                return S_OK;
              outcome = result;
              added = true;
              return S_OK;
            });
    const HRESULT started =
        view->AddScriptToExecuteOnDocumentCreated(wide(scripts).c_str(), completed.get());
    if (FAILED(started))
      return fail_unavailable(started, "the page's transport: " + hresult_text(started));
    if (!pump_until(added))
      return std::unexpected(std::string("the launcher ended while its web view was created"));
    if (FAILED(outcome))
      return fail_unavailable(outcome, "the page's transport: " + hresult_text(outcome));
    return {};
  }

  // The web view fills the window but for the resizing band along its edges,
  // which stays the window's own so the system resizes from it.
  void fit_web_view() {
    const HWND window = state_->window.load();
    if (!window || !state_->controller || IsIconic(window))
      return;
    RECT bounds{};
    GetClientRect(window, &bounds);
    if (resizes_from_edges(window)) {
      const int border = physical_pixels(resize_border_logical, window_dpi(window));
      InflateRect(&bounds, -border, -border);
      if (bounds.right < bounds.left)
        bounds.right = bounds.left;
      if (bounds.bottom < bounds.top)
        bounds.bottom = bounds.top;
    }
    state_->controller->put_Bounds(bounds);
  }

  bool resizes_from_edges(HWND window) const {
    return config_.resizable && !config_.decorations && !IsZoomed(window);
  }

  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    ProcessFailure failure;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    failure.kind =
        SUCCEEDED(args->get_ProcessFailedKind(&kind)) ? static_cast<std::int32_t>(kind) : 0;
    if (const auto detailed = query<ICoreWebView2ProcessFailedEventArgs2>(args)) {
      int exit_code = 0;
      if (SUCCEEDED(detailed->get_ExitCode(&exit_code)))
        failure.exit_code = exit_code;
      LPWSTR description = nullptr;
      if (SUCCEEDED(detailed->get_ProcessDescription(&description)))
        failure.description = narrow(take_co_text(description));
    }
    if (host_.on_process_failed)
      host_.on_process_failed(failure);
  }

  void on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
      return;
    if (host_.on_key && host_.on_key({static_cast<KeyEventKind>(kind), key}))
      args->put_Handled(TRUE);
  }

  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    NavigationResult result;
    BOOL success = FALSE;
    result.success = SUCCEEDED(args->get_IsSuccess(&success)) && success;
    COREWEBVIEW2_WEB_ERROR_STATUS status{};
    if (SUCCEEDED(args->get_WebErrorStatus(&status)))
      result.web_error_status = static_cast<std::int32_t>(status);
    result.url = state_->shown_url().value_or("");
    if (host_.on_navigation_completed)
      host_.on_navigation_completed(result);
  }

  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, bool document) {
    LPWSTR uri = nullptr;
    const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? narrow(take_co_text(uri)) : "";
    if (is_page_origin_url(url, page_scheme, page_host)) {
      if (document)
        ++state_->document;
      return;
    }
    args->put_Cancel(TRUE);
    refuse(RefusedKind::navigation, url);
  }

  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? narrow(take_co_text(uri)) : "";
    // Handled without a new web view: the page's window.open answers null.
    args->put_Handled(TRUE);
    refuse(RefusedKind::new_window, url);
  }

  void refuse(RefusedKind kind, std::string url) {
    if (host_.on_refused)
      host_.on_refused({kind, std::move(url)});
  }

  // The page's alert and confirm as the launcher's own boxes, captioned with
  // the product's name and modal to the window; answered later, so the
  // handler returns to the web view at once. A prompt, which a box cannot
  // ask, answers null; leaving the page is always allowed.
  void on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
    if (FAILED(args->get_Kind(&kind)))
      return;
    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
      args->Accept();
      return;
    }
    if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT &&
        kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
      return;
    LPWSTR message = nullptr;
    const std::string text =
        SUCCEEDED(args->get_Message(&message)) ? narrow(take_co_text(message)) : std::string();
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral)
      return;
    const bool confirm = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
    const auto kept = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>(args);
    post_to_main(state_, [state = state_, dialog = runtime_.page_dialog,
                          caption = config_.dialog_caption, text, confirm, kept, deferral] {
      const bool chosen = dialog && dialog(state->window.load(), caption, text, confirm);
      if (confirm && chosen)
        kept->Accept();
      deferral->Complete();
    });
  }

  void serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri)))
      return;
    const std::string url = narrow(take_co_text(uri));
    std::optional<AssetResponse> asset;
    if (const auto path = page_path(url))
      asset = assets_(*path);
    const std::string body = asset ? asset->body : std::string("not found");
    std::string headers = "Content-Type: " + (asset ? asset->mime_type : "text/plain");
    if (asset && asset->mime_type.starts_with("text/html") &&
        !config_.content_security_policy.empty())
      headers += "\r\nContent-Security-Policy: " + config_.content_security_policy;
    const auto stream = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    if (!stream)
      return;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(state_->environment->CreateWebResourceResponse(
            stream.get(), asset ? 200 : 404, asset ? L"OK" : L"Not Found", wide(headers).c_str(),
            response.put())) ||
        !response)
      return;
    args->put_Response(response.get());
  }

  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    const std::string sender =
        SUCCEEDED(args->get_Source(&source)) ? narrow(take_co_text(source)) : "";
    // Only the launcher's own page may call: the sender, and the page shown.
    if (!is_page_origin_url(sender, page_scheme, page_host) || !state_->shows_own_page()) {
      refuse(RefusedKind::page_call, sender);
      return;
    }
    LPWSTR text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&text)))
      return;
    const auto message = parse_page_message(narrow(take_co_text(text)));
    if (!message)
      return;
    if (const auto* drop = std::get_if<DropMessage>(&*message)) {
      on_drop(*drop, args);
      return;
    }
    const auto& call = std::get<PageCallMessage>(*message);
    calls_(config_.label, call.call, make_reply(call.id));
  }

  PageReply make_reply(std::string id) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, id = std::move(id), state = state_, document = state_->document](
               std::expected<nlohmann::ordered_json, std::string> result) {
      if (answered->exchange(true))
        return;
      // Events emitted before the answer reach the page before it: the answer
      // waits for them, and they keep going one batch at a time.
      const std::uint64_t events_before = state->events.mark();
      post_to_main(state, [id, state, document, events_before, text = reply_message(id, result)] {
        auto send = [state, document, text] {
          if (state->document != document || !state->view || !state->shows_own_page())
            return;
          state->view->PostWebMessageAsString(wide(text).c_str());
        };
        if (state->held_replies.send_or_hold(state->events, events_before, std::move(send)))
          send_event_batches(state);
      });
    };
  }

  void on_drop(const DropMessage& drop, ICoreWebView2WebMessageReceivedEventArgs* args) {
    DroppedItems dropped;
    if (const auto with_objects = query<ICoreWebView2WebMessageReceivedEventArgs2>(args)) {
      ComPtr<ICoreWebView2ObjectCollectionView> objects;
      UINT32 count = 0;
      if (SUCCEEDED(with_objects->get_AdditionalObjects(objects.put())) && objects &&
          SUCCEEDED(objects->get_Count(&count))) {
        for (UINT32 index = 0; index < count; ++index) {
          ComPtr<IUnknown> object;
          if (FAILED(objects->GetValueAtIndex(index, object.put())))
            continue;
          LPWSTR path = nullptr;
          const auto file = query<ICoreWebView2File>(object.get());
          if (!file || FAILED(file->get_Path(&path)))
            continue;
          // A file on another host is not one of this machine's files.
          std::string text = narrow(take_co_text(path));
          if (windows_path_is_on_another_host(text))
            dropped.ignored.push_back(std::move(text));
          else
            dropped.paths.push_back(std::move(text));
        }
      }
    }
    dropped.ignored.insert(dropped.ignored.end(), drop.uris.begin(), drop.uris.end());
    if (!drop.text.empty())
      dropped.ignored.push_back(drop.text);
    if (host_.on_dropped && (!dropped.paths.empty() || !dropped.ignored.empty()))
      host_.on_dropped(dropped);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
      return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(window, message, wparam, lparam);
  }

  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_NCCALCSIZE:
        if (wparam && !config_.decorations) {
          // No caption and no border: the whole window is client area. A
          // maximized window keeps to the monitor's work area.
          auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
          if (IsZoomed(window)) {
            if (const auto work = work_area_of(window))
              IntersectRect(&sizes->rgrc[0], &sizes->rgrc[0], &*work);
          }
          return 0;
        }
        break;
      case WM_NCHITTEST: {
        if (config_.decorations)
          break;
        if (!resizes_from_edges(window))
          return HTCLIENT;
        RECT rect{};
        GetWindowRect(window, &rect);
        const UINT dpi = window_dpi(window);
        const ScreenPoint point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        return area_hit_code(window_area_at(screen_rect(rect), point,
                                            physical_pixels(resize_border_logical, dpi),
                                            physical_pixels(resize_corner_logical, dpi)));
      }
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const UINT dpi = window_dpi(window);
        limits->ptMinTrackSize.x = physical_pixels(config_.min_width, dpi);
        limits->ptMinTrackSize.y = physical_pixels(config_.min_height, dpi);
        if (!config_.decorations) {
          MONITORINFO info{};
          info.cbSize = sizeof info;
          if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
            limits->ptMaxPosition.x = info.rcWork.left - info.rcMonitor.left;
            limits->ptMaxPosition.y = info.rcWork.top - info.rcMonitor.top;
            limits->ptMaxSize.x = info.rcWork.right - info.rcWork.left;
            limits->ptMaxSize.y = info.rcWork.bottom - info.rcWork.top;
          }
        }
        return 0;
      }
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SIZE:
        fit_web_view();
        return 0;
      case WM_MOVE:
      case WM_MOVING:
        if (state_->controller)
          state_->controller->NotifyParentWindowPositionChanged();
        break;
      case WM_SETFOCUS:
        if (state_->controller)
          state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      case WM_CLOSE:
        if (close_handler_)
          close_handler_();
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        state_->window = nullptr;
        if (state_->controller)
          state_->controller->Close();
        if (close_handler_)
          close_handler_();
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  AppWindowConfig config_;
  AssetResolver assets_;
  PageCallHandler calls_;
  WebView2Runtime runtime_;
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<Win32WindowHandle> handle_;
  std::shared_ptr<PageEvents> events_;
  WebView2Host host_;
  std::function<void()> close_handler_;
  HBRUSH background_ = nullptr;
  bool com_initialized_ = false;
};

}  // namespace

std::expected<std::unique_ptr<AppWindow>, std::string> create_webview2_app_window(
    AppWindowConfig config, AssetResolver assets, PageCallHandler calls, WebView2Runtime runtime) {
  auto window = std::make_unique<Win32AppWindow>(std::move(config), std::move(assets),
                                                 std::move(calls), std::move(runtime));
  if (auto built = window->build(); !built)
    return std::unexpected(built.error());
  return window;
}

}  // namespace velmoria::platform::win32::webview2
