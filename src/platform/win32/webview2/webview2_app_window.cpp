// The Windows application shell: a frameless Win32 window holding a WebView2
// web view that shows the embedded page, served on the launcher's own origin.
// This file assembles the shell's parts (one file per role, the same stems as
// the GTK shell's).
#include "platform/win32/webview2/webview2_app_window.hpp"

#include <shlobj.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/native_texts.hpp"
#include "platform/win32/webview2/assets_win32.hpp"
#include "platform/win32/webview2/dialogs_win32.hpp"
#include "platform/win32/webview2/environment_options.hpp"
#include "platform/win32/webview2/frameless_geometry.hpp"
#include "platform/win32/webview2/keys_win32.hpp"
#include "platform/win32/webview2/main_thread_win32.hpp"
#include "platform/win32/webview2/navigation_win32.hpp"
#include "platform/win32/webview2/page_calls_win32.hpp"
#include "platform/win32/webview2/resize_win32.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"
#include "platform/win32/webview2/web_view_host_win32.hpp"
#include "platform/win32/webview2/window_handle_win32.hpp"

#ifndef VELMORIA_WEBVIEW2_TARGET_VERSION
// Opens the launcher's window, starts the web view in it and runs the message loop until the
// window is destroyed. The factory constructs the window object, then build() makes the windows,
// environment, controller and page settings, in the order they depend on each other. Asynchronous
// completions are awaited by pumping messages, so the steps read in sequence. The parts share one
// ShellState, where they find the window and the web view. The page is navigated only in run(),
// once the handlers and bridge scripts are in place.
#define VELMORIA_WEBVIEW2_TARGET_VERSION ""
#endif

namespace velmoria::platform::win32::webview2 {
namespace {

// The folder in which the web view keeps its profile: the application's own
// folder among the user's local application data.
std::wstring user_data_folder(const std::string& application_identifier) {
  // An empty result is passed on as a null folder, which leaves the choice to the runtime.
  if (application_identifier.empty())
    return {};
  std::wstring base;
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, std::size(buffer));
  // On success the length excludes the terminator; when the buffer is too small it is the needed
  // size, which is at least the buffer's. An unset variable gives 0. Both cases fall back to the
  // known folder.
  if (length > 0 && length < std::size(buffer)) {
    base.assign(buffer, length);
  } else {
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)))
      base = known;
    // The shell's buffer must be freed even when the call failed; freeing null does nothing.
    CoTaskMemFree(known);
  }
  if (base.empty())
    return {};
  return base + L"\\" + wide(application_identifier);
}

// Owns the native windows, the brush and this thread's COM initialization, and ties the shell's
// parts to one state. The window keeps a raw pointer to this object, so the object must stay at
// one address and clear that pointer before it dies.
class Win32AppWindow : public AppWindow {
 public:
  // The initializers read config_ and runtime_, not the moved-from parameters, and rely on the
  // members' declaration order. The constructing thread is recorded as the main thread, so it must
  // be the one that later calls build() and run(). No window exists yet.
  Win32AppWindow(AppWindowConfig config, AssetResolver assets, PageCallHandler calls,
                 WebView2Runtime runtime)
      : config_(std::move(config)),
        runtime_(std::move(runtime)),
        state_(std::make_shared<ShellState>()),
        handle_(make_window_handle(state_)),
        events_(state_, &state_->pump),
        host_(state_),
        assets_(state_, std::move(assets), config_.content_security_policy),
        calls_(state_, config_.label, std::move(calls), host_),
        navigation_(state_, host_),
        dialogs_(state_, config_.dialog_caption, runtime_.page_dialog),
        keys_(host_, config_.developer_tools),
        resize_(state_, config_.resizable, config_.decorations, config_.min_width,
                config_.min_height) {
    state_->main_thread = GetCurrentThreadId();
    state_->guard = config_.guard;
  }

  // Also runs after a failed build(), so each step copes with something that was never created.
  // Handlers go first, while the view they were added to is still open, and COM goes last, after
  // the objects that depend on it.
  ~Win32AppWindow() override {
    state_->handlers.remove_all();
    if (state_->controller)
      state_->controller->Close();
    state_->view.reset();
    state_->controller.reset();
    if (const HWND window = state_->window.exchange(nullptr)) {
      // With the pointer cleared, the WM_DESTROY sent by DestroyWindow goes to the default
      // procedure: the close handler is not called and no quit message is posted.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (const HWND tasks = state_->tasks.exchange(nullptr))
      DestroyWindow(tasks);
    // Every web view object goes before COM does; held replies hold the state.
    state_->pump.clear_held();
    state_->environment.reset();
    // The class carries this window's brush: the next window registers anew.
    UnregisterClassW(window_class_name, GetModuleHandleW(nullptr));
    UnregisterClassW(task_window_class_name, GetModuleHandleW(nullptr));
    // The brush is deleted only after the class that paints with it is unregistered.
    if (background_)
      DeleteObject(background_);
    if (com_initialized_)
      CoUninitialize();
  }

  // Builds the window and the web view; the error is the box's text. Where
  // the web view runtime is missing or fails, the box has been shown and the
  // process ended through the runtime before this returns.
  std::expected<void, std::string> build() {
    // The web view needs a single-threaded apartment. S_FALSE, for a thread already initialized,
    // counts as success and must be balanced by CoUninitialize as well.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
      return fail_unavailable(com, "COM: " + hresult_text(com));
    com_initialized_ = true;
    if (auto created = create_windows(); !created)
      return created;

    // The runtime is loaded after the windows are made, so a failure in create_windows() returns
    // before it is touched.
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
  void on_close(std::function<bool(bool)> handler) override { close_handler_ = std::move(handler); }
  void run_on_main(std::function<void()> task) override {
    // Before the task window exists nothing could receive a posted task, so the main thread runs
    // it at once. Once it exists, even the main thread posts, and the task runs later from the
    // message loop.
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
    // The origin has no trailing slash, so start_path has to bring its leading one, as in
    // "/index".
    const std::wstring start = wide(page_origin() + config_.start_path);
    state_->view->Navigate(start.c_str());
    MSG message{};
    // WM_QUIT gives 0 and an error gives -1; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  // The record goes first: the box waits for the user, and the process ends
  // behind it.
  std::unexpected<std::string> fail(std::string text, std::optional<HRESULT> result = {}) {
    // For E_FAIL the code part reads " (HRESULT 0x80004005)", 21 characters, which fits the
    // buffer. Line breaks in the text become spaces so that the record stays on one line.
    if (config_.log) {
      std::string record = "WebView2 start-up failed";
      if (result) {
        char code[32];
        std::snprintf(code, sizeof code, " (HRESULT 0x%08lX)", static_cast<unsigned long>(*result));
        record += code;
      }
      record += ", showing: ";
      for (const char c : text)
        record += c == '\n' ? ' ' : c;
      config_.log(record);
    }
    runtime_.show_error_box(native_text("runtime.caption"), text);
    runtime_.exit_process(1);
    // Reached only if exit_process returns; the error then stops build().
    return std::unexpected(std::move(text));
  }
  std::unexpected<std::string> fail_unavailable(HRESULT result, const std::string& reason) {
    // A "file not found" result can also come from an installed runtime older than the required
    // version. When the installed version can be read and is older, the box names both versions;
    // otherwise it gives the general text.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && runtime_.installed_version) {
      const std::string minimum = VELMORIA_WEBVIEW2_TARGET_VERSION;
      if (const auto installed = runtime_.installed_version();
          installed && is_older_version(*installed, minimum))
        return fail(too_old_runtime_text(*installed, minimum, reason), result);
    }
    return fail(unavailable_runtime_text(result, reason), result);
  }

  std::expected<void, std::string> create_windows() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    DWORD error = ERROR_SUCCESS;
    // Made before the main window, so tasks can be posted while the rest is being built.
    const HWND tasks = create_task_window(instance, error);
    if (!tasks)
      return std::unexpected("cannot create the launcher's task window: " +
                             hresult_text(HRESULT_FROM_WIN32(error)));
    state_->tasks = tasks;

    background_ = CreateSolidBrush(
        RGB(config_.background_red, config_.background_green, config_.background_blue));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // Painted until the web view covers the window, and afterwards in the resizing band that the
    // web view leaves free.
    window_class.hbrBackground = background_;
    window_class.lpszClassName = window_class_name;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    RegisterClassExW(&window_class);

    // Sized at the scale of the monitor it opens on (the pointer's), made to
    // fit its work area and centred there.
    const HMONITOR monitor = starting_monitor();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = monitor_dpi(monitor);
    const ScreenRect fitted = first_window_place(
        screen_rect(info.rcWork), physical_pixels(config_.width, dpi),
        physical_pixels(config_.height, dpi), physical_pixels(config_.min_width, dpi),
        physical_pixels(config_.min_height, dpi));
    // The size is fitted to the work area in both cases; only a centred window also takes the
    // fitted position.
    ScreenRect place{CW_USEDEFAULT, CW_USEDEFAULT, fitted.width, fitted.height};
    if (config_.centred)
      place = fitted;

    // WS_CLIPCHILDREN keeps the window's background painting off the web view's child window. The
    // style keeps WS_THICKFRAME for a resizable window even without decorations, because the
    // system's edge sizing depends on it.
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
    // Messages sent during CreateWindowExW were handled with this still null, so fit_web_view()
    // did nothing for them.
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
    // The completion replaces this value. A success that brings no environment is turned into
    // E_POINTER, so a good outcome means the pointer is set.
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
    // A call refused at once gets no completion, so waiting for one would never end.
    if (FAILED(started))
      return fail_unavailable(started, hresult_text(started));
    // The completion is delivered through this thread's message queue, so blocking without pumping
    // would hold it back forever. False means the loop ended before the completion came.
    if (!pump_until(done))
      return std::unexpected(std::string("the launcher ended while its web view was created"));
    if (FAILED(outcome))
      return fail_unavailable(outcome, hresult_text(outcome));
    return {};
  }

  // Needs both the main window, which becomes the web view's parent, and the environment from the
  // step before. It waits in the same way, then takes the page view out of the controller; the
  // later steps use that view without checking it.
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
    // Without the settings object the shell goes on with the runtime's defaults.
    if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
      settings->put_AreDevToolsEnabled(config_.developer_tools ? TRUE : FALSE);
      settings->put_IsWebMessageEnabled(TRUE);
      settings->put_IsScriptEnabled(TRUE);
      settings->put_AreHostObjectsAllowed(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
      // The page's alerts and confirmations are the launcher's own boxes.
      settings->put_AreDefaultScriptDialogsEnabled(FALSE);
      // No print, find, save, zoom or other browser feature from the
      // keyboard. The keys still reach the page and the accelerator event,
      // so F5 (taken natively) and the page's own Ctrl+R keep working;
      // F12 still opens the developer tools where they are enabled.
      if (const auto keys = query<ICoreWebView2Settings3>(settings.get()))
        keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    // Runtimes without this interface keep their own background. The colour's fields are ordered
    // alpha, red, green, blue.
    if (const auto coloured = query<ICoreWebView2Controller2>(state_->controller.get())) {
      coloured->put_DefaultBackgroundColor({config_.background_alpha, config_.background_red,
                                            config_.background_green, config_.background_blue});
    }
    // The WM_SIZE messages sent so far found no controller, so the first bounds are set here.
    resize_.fit_web_view();

    host_.attach(view);
    keys_.attach(state_->controller.get(), state_->handlers);
    navigation_.attach(view);
    // The page's own window.close() closes the launcher's window.
    state_->handlers.add(view, &ICoreWebView2::add_WindowCloseRequested,
                         &ICoreWebView2::remove_WindowCloseRequested,
                         make_callback<ICoreWebView2WindowCloseRequestedEventHandler>(
                             [state = state_](ICoreWebView2*, IUnknown*) {
                               // Posted, not sent: the window is torn down after this callback has
                               // returned, not while the web view is still inside it. WM_CLOSE
                               // also lets the close handler refuse, as for any other close.
                               if (const HWND window = state->window.load())
                                 PostMessageW(window, WM_CLOSE, 0, 0);
                               return S_OK;
                             }));
    dialogs_.attach(view);
    assets_.serve_in(view);
    calls_.attach(view);

    // The transport and its relay run at the creation of every document,
    // before the page's own scripts; both return at once outside the
    // launcher's own top document.
    const std::string scripts = page_bridge_scripts(config_.transport_script);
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
    // Waiting for the registration ensures that the scripts are in place before run() navigates to
    // the first document.
    if (!pump_until(added))
      return std::unexpected(std::string("the launcher ended while its web view was created"));
    if (FAILED(outcome))
      return fail_unavailable(outcome, "the page's transport: " + hresult_text(outcome));
    return {};
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    // lpCreateParams is the object pointer given to CreateWindowExW; storing it here lets the
    // messages that follow find their object.
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_GETMINMAXINFO can arrive before WM_NCCREATE, and the destructor clears the pointer before
    // destroying the window. In both cases the system's default has to answer.
    if (!self)
      return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(window, message, wparam, lparam);
  }

  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Sizing comes first: a message answered there never reaches the switch below.
    if (const auto sized = resize_.handle(window, message, wparam, lparam))
      return *sized;
    switch (message) {
      case WM_MOVE:
      case WM_MOVING:
        // The web view places its popups by the window's screen position and is not told of moves
        // by itself.
        if (state_->controller)
          state_->controller->NotifyParentWindowPositionChanged();
        break;
      case WM_SETFOCUS:
        // Keyboard focus given to the outer window is passed on, so typing reaches the page.
        if (state_->controller)
          state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
      case WM_CLOSE:
        // The handler may keep the window open.
        if (close_handler_ && !close_handler_(true))
          return 0;
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        // Cleared first, so that handles used from now on, including by the close handler below,
        // find no window.
        state_->window = nullptr;
        state_->handlers.remove_all();
        if (state_->controller)
          state_->controller->Close();
        // Called with true, the handler is asked whether the window may close; with false it is
        // only told that it has closed, and its answer is ignored.
        if (close_handler_)
          (void)close_handler_(false);
        // Ends the loop in run().
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Members are initialized in this order: state_ must precede the parts that share it, and host_
  // those that take a reference to it.
  AppWindowConfig config_;
  WebView2Runtime runtime_;
  std::shared_ptr<ShellState> state_;
  std::shared_ptr<WindowHandle> handle_;
  std::shared_ptr<EventSink> events_;
  WebView2Host host_;
  PageAssets assets_;
  PageCalls calls_;
  NavigationPolicy navigation_;
  ScriptDialogs dialogs_;
  KeyForwarding keys_;
  ResizeBorder resize_;
  // May be empty, in which case the window closes without asking.
  std::function<bool(bool)> close_handler_;
  HBRUSH background_ = nullptr;
  // Set only after CoInitializeEx succeeded, so the destructor never undoes an initialization this
  // object did not make.
  bool com_initialized_ = false;
};

}  // namespace

// Returns only a fully built window, so run() can rely on its view. On failure the half-built
// object is destroyed here, and its destructor releases whatever had been created.
std::expected<std::unique_ptr<AppWindow>, std::string> create_webview2_app_window(
    AppWindowConfig config, AssetResolver assets, PageCallHandler calls, WebView2Runtime runtime) {
  auto window = std::make_unique<Win32AppWindow>(std::move(config), std::move(assets),
                                                 std::move(calls), std::move(runtime));
  if (auto built = window->build(); !built)
    return std::unexpected(built.error());
  return window;
}

}  // namespace velmoria::platform::win32::webview2
