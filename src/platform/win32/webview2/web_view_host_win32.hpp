// The WebView2 web view as the failure handlers see it, and the failures of its processes.
#pragma once

#include <memory>

#include "platform/webview_host.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

class WebView2Host : public WebViewHost {
 public:
  explicit WebView2Host(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  std::optional<std::string> browser_version() override;
  std::expected<void, std::string> reload() override;
  void make_visible() override;
  bool reports_browser_process_exits() const override { return true; }

  // Reports the view's process failures to `on_process_failed`.
  void attach(ICoreWebView2* view);

 private:
  void report_process_failure(ICoreWebView2ProcessFailedEventArgs* args);

  std::shared_ptr<ShellState> state_;
};

}  // namespace velmoria::platform::win32::webview2
