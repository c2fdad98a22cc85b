// The WebView2 shell's navigation policy: the page loads only its own documents and opens no
// windows.
#pragma once

#include <memory>
#include <string>

#include "platform/webview_host.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

class NavigationPolicy {
 public:
  // Refusals and finished navigations go to `web_view`; each document of the
  // page's own is counted in the state.
  NavigationPolicy(std::shared_ptr<ShellState> state, WebViewHost& web_view);
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  void attach(ICoreWebView2* view);

 private:
  void refuse(RefusedKind kind, std::string url);
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, bool document);
  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);

  std::shared_ptr<ShellState> state_;
  WebViewHost& web_view_;
};

}  // namespace velmoria::platform::win32::webview2
