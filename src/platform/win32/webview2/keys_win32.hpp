// The keys the page did not take, as the launcher's key events, in the WebView2 shell.
#pragma once

#include "platform/webview_host.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

class KeyForwarding {
 public:
  // Each key goes to `web_view.on_key`; a key it takes is the page's no more.
  // The browser's own keys are off (the web view's settings), but for F12,
  // which opens the developer tools while `developer_tools` are enabled.
  KeyForwarding(WebViewHost& web_view, bool developer_tools)
      : web_view_(web_view), developer_tools_(developer_tools) {}
  KeyForwarding(const KeyForwarding&) = delete;
  KeyForwarding& operator=(const KeyForwarding&) = delete;

  // The handler is kept in `handlers`, which removes it at teardown.
  void attach(ICoreWebView2Controller* controller, EventRegistrations& handlers);

 private:
  void on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  WebViewHost& web_view_;
  bool developer_tools_;
};

}  // namespace velmoria::platform::win32::webview2
