// A web view double for the Windows shell, created through the loader's seam.
#pragma once

// A web view double for the Windows shell: small COM classes on the SDK's own
// interfaces (environment, controller, web view, settings, event arguments)
// that record what the shell registers and calls and raise events when a
// test asks. The shell creates it through the same seam as the real loader.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/webview2/com.hpp"
#include "platform/win32/webview2/webview2_runtime.hpp"

namespace velmoria::platform::win32::webview2::testing {

struct ResourceAnswer {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

// What became of one of the page's script dialogs.
struct DialogOutcome {
  bool accepted = false;   // Accept() was called
  bool completed = false;  // its deferral was completed
  bool deferred = false;
};

struct PendingScript {
  std::wstring script;
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done;
};

// Everything the double saw, and the answers it gives. One at a time: the
// loader's export is a plain function, so the double in use is a global.
class FakeWebView {
 public:
  FakeWebView();
  ~FakeWebView();
  FakeWebView(const FakeWebView&) = delete;
  FakeWebView& operator=(const FakeWebView&) = delete;

  // The seam: `load` yields the double's environment factory; the error box
  // and the exit are recorded.
  WebView2Runtime runtime();

  // --- answers, set before the shell is created ---
  HRESULT create_environment_result = S_OK;  // returned by the factory itself
  HRESULT environment_completion = S_OK;     // handed to the completion
  HRESULT controller_completion = S_OK;
  HRESULT reload_result = S_OK;
  std::wstring browser_version = L"131.0.2903.40";
  std::wstring source = L"https://velmoria.example/index.html";  // what get_Source says
  // What the loader says is installed, usable or not.
  std::optional<std::string> installed_version;

  // --- what the shell did ---
  struct Environment {
    bool created = false;
    std::wstring browser_folder;
    std::wstring user_data_folder;
    std::optional<std::wstring> arguments_variable;  // WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS then
    std::wstring options_arguments;
    std::wstring options_target_version;
  } environment;
  struct Controller {
    HWND parent = nullptr;
    RECT bounds{};
    bool visible = true;
    int position_notices = 0;
    int visibility_calls = 0;  // put_IsVisible(TRUE) calls
    bool closed = false;
    std::optional<COREWEBVIEW2_COLOR> background;
    std::vector<std::wstring> calls;  // NotifyParentWindowPositionChanged, put_IsVisible(TRUE), ...
  } controller;
  std::map<std::wstring, BOOL> settings;
  std::vector<std::wstring> navigations;
  std::vector<std::wstring> document_scripts;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> resource_filters;
  std::vector<PendingScript> running_scripts;  // ExecuteScript, completions held
  std::vector<std::wstring> executed_scripts;  // every script ever run
  std::vector<std::wstring> posted_messages;   // PostWebMessageAsString
  int reloads = 0;
  std::vector<std::string> error_boxes;   // "<caption>|<text>"
  std::vector<std::string> page_dialogs;  // "<caption>|<text>|alert" or "...|confirm"
  bool page_dialog_answer = true;         // OK
  std::vector<int> exit_codes;

  // --- events ---
  // Raises ProcessFailed; `detailed` offers ICoreWebView2ProcessFailedEventArgs2.
  void raise_process_failed(int kind, int exit_code, const std::wstring& description,
                            bool detailed = true);
  // Raises AcceleratorKeyPressed; true when the shell marked it handled.
  bool raise_key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key);
  void raise_navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status);
  // Raises NavigationStarting (or FrameNavigationStarting); true when cancelled.
  bool raise_navigation_starting(const std::wstring& uri, bool frame = false);
  // Raises NewWindowRequested; true when the shell handled it.
  bool raise_new_window(const std::wstring& uri);
  void raise_web_message(const std::wstring& sender, const std::wstring& text,
                         const std::vector<std::wstring>& files = {});
  void raise_window_close_requested();
  // Raises ScriptDialogOpening; the outcome fills in as the shell answers.
  std::shared_ptr<DialogOutcome> raise_script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                     const std::wstring& message);
  // Asks the shell for a resource, as the page's request would.
  std::optional<ResourceAnswer> request(const std::wstring& uri);
  // Completes the oldest running script with success.
  bool complete_script();

  bool has_handlers() const;
  bool has_no_handlers() const;

  // Handlers the shell registered (null when none).
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested;
  ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening;
  // The token each event's handler was added with, and the events whose
  // handler was removed again with its token, in order.
  // What the shell told the web view about the browser's handling of the
  // last key raised, if anything.
  std::optional<BOOL> last_key_to_browser;
  std::map<std::wstring, INT64> handler_tokens;
  std::vector<std::wstring> removed_handlers;

  template <typename Handler>
  HRESULT remove_handler(const std::wstring& event, EventRegistrationToken token,
                         ComPtr<Handler>& slot) {
    if (!handler_tokens.contains(event) || handler_tokens[event] != token.value)
      return E_INVALIDARG;
    handler_tokens.erase(event);
    slot.reset();
    removed_handlers.push_back(event);
    return S_OK;
  }

  ComPtr<ICoreWebView2Environment> environment_object;
  ComPtr<ICoreWebView2Controller> controller_object;
  ComPtr<ICoreWebView2> view_object;

  static FakeWebView* current;
};

}  // namespace velmoria::platform::win32::webview2::testing
