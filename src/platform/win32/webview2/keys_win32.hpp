// The keys the page did not take, as the launcher's key events, in the WebView2 shell.
#pragma once

#include "platform/webview_host.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

class KeyForwarding {
 public:
  // Each key goes to `web_view.on_key`; a key it takes is the page's no more.
  explicit KeyForwarding(WebViewHost& web_view) : web_view_(web_view) {}
  KeyForwarding(const KeyForwarding&) = delete;
  KeyForwarding& operator=(const KeyForwarding&) = delete;

  void attach(ICoreWebView2Controller* controller);

 private:
  void on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  WebViewHost& web_view_;
};

}  // namespace velmoria::platform::win32::webview2
