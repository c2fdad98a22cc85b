// The WebView2 web view host: version, reload, visibility and process failures.
#include "platform/win32/webview2/web_view_host_win32.hpp"

#include "platform/win32/webview2/webview2_runtime.hpp"

namespace velmoria::platform::win32::webview2 {

// Gives the failure handlers a small set of operations on the shared web view: asking its version,
// reloading it, showing it and hearing of its process failures. Each operation checks that its
// object exists in the shared state first, so a call before creation or after teardown yields an
// empty result, an error or nothing.
std::optional<std::string> WebView2Host::browser_version() {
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

std::expected<void, std::string> WebView2Host::reload() {
  if (!state_->view)
    return std::unexpected(window_gone());
  // Success means only that the reload was started; the page loads later.
  const HRESULT result = state_->view->Reload();
  if (FAILED(result))
    return std::unexpected(hresult_text(result));
  return {};
}

void WebView2Host::make_visible() {
  if (!state_->controller)
    return;
  // The web view learns where its window went, then shows itself.
  state_->controller->NotifyParentWindowPositionChanged();
  state_->controller->put_IsVisible(TRUE);
}

void WebView2Host::attach(ICoreWebView2* view) {
  EventRegistrationToken token{};
  // Failure handling: the handlers the setup hook installs on the host.
  view->add_ProcessFailed(on_event<ICoreWebView2ProcessFailedEventHandler>([this](auto* args) {
                            report_process_failure(args);
                          }).get(),
                          &token);
}

void WebView2Host::report_process_failure(ICoreWebView2ProcessFailedEventArgs* args) {
  ProcessFailure failure;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  // An unreadable kind is reported as 0 so that the failure still reaches the handler.
  failure.kind =
      SUCCEEDED(args->get_ProcessFailedKind(&kind)) ? static_cast<std::int32_t>(kind) : 0;
  // A runtime without this newer interface gives no exit code or description; those fields then
  // keep their defaults. Each is read separately, so one failing does not lose the other.
  if (const auto detailed = query<ICoreWebView2ProcessFailedEventArgs2>(args)) {
    int exit_code = 0;
    if (SUCCEEDED(detailed->get_ExitCode(&exit_code)))
      failure.exit_code = exit_code;
    LPWSTR description = nullptr;
    if (SUCCEEDED(detailed->get_ProcessDescription(&description)))
      failure.description = narrow(take_co_text(description));
  }
  // The callback is looked up at the time of the failure, so it may be set after attach().
  if (on_process_failed)
    on_process_failed(failure);
}

}  // namespace velmoria::platform::win32::webview2
