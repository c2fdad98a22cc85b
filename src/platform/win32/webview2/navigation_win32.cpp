// Cancels navigations and new windows off the page's origin, and reports finished ones.
#include "platform/win32/webview2/navigation_win32.hpp"

#include <utility>

namespace velmoria::platform::win32::webview2 {

// Keeps the web view on the page's origin and tells the host what was refused or finished.
// `attach` subscribes four handlers that hold a plain `this`, so the object must outlive the
// view's events. Top-level and frame navigations share one check, but only the top-level ones
// advance the document count in the shared state, which page calls use to recognise late replies.
NavigationPolicy::NavigationPolicy(std::shared_ptr<ShellState> state, WebViewHost& web_view)
    : state_(std::move(state)), web_view_(web_view) {}

void NavigationPolicy::attach(ICoreWebView2* view) {
  EventRegistrationToken token{};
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
}

void NavigationPolicy::refuse(RefusedKind kind, std::string url) {
  if (web_view_.on_refused)
    web_view_.on_refused({kind, std::move(url)});
}

void NavigationPolicy::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  NavigationResult result;
  BOOL success = FALSE;
  // True needs both a successful call and a set flag, so an unreadable outcome counts as a failed
  // navigation.
  result.success = SUCCEEDED(args->get_IsSuccess(&success)) && success;
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  if (SUCCEEDED(args->get_WebErrorStatus(&status)))
    result.web_error_status = static_cast<std::int32_t>(status);
  result.url = state_->shown_url().value_or("");
  if (web_view_.on_navigation_completed)
    web_view_.on_navigation_completed(result);
}

void NavigationPolicy::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                              bool document) {
  LPWSTR uri = nullptr;
  const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? narrow(take_co_text(uri)) : "";
  if (is_page_origin_url(url, page_scheme, page_host)) {
    // Counted at the start, not on completion: a call taken at count 3 loses its reply as soon as
    // the next top-level document makes it 4. A frame's load leaves the count alone, so the page's
    // pending replies survive it.
    if (document)
      ++state_->document;
    return;
  }
  args->put_Cancel(TRUE);
  // Cancelled before it is reported, so the refusal holds even when the host has set no
  // `on_refused`.
  refuse(RefusedKind::navigation, url);
}

void NavigationPolicy::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? narrow(take_co_text(uri)) : "";
  // Handled without a new web view: the page's window.open answers null.
  args->put_Handled(TRUE);
  refuse(RefusedKind::new_window, url);
}

}  // namespace velmoria::platform::win32::webview2
