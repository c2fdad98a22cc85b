// Page calls in the WebView2 shell: the bridge's scripts, the relay's messages, and the answers.
#pragma once

#include <memory>
#include <string>

#include "platform/app_window.hpp"
#include "platform/webview_host.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

// The transport and its relay, for every document's creation: both return at
// once outside the launcher's own top document.
std::string page_bridge_scripts(const std::string& transport_script);

class PageCalls {
 public:
  // `calls` gets each call of the window `window_label`; a call from a
  // document other than the launcher's own is refused to `web_view`, which
  // also gets the drops the relay posts.
  PageCalls(std::shared_ptr<ShellState> state, std::string window_label, PageCallHandler calls,
            WebViewHost& web_view);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // Takes the messages the relay posts in `view`.
  void attach(ICoreWebView2* view);

 private:
  // A page call, or a drop the relay took.
  void on_page_call(ICoreWebView2WebMessageReceivedEventArgs* args);
  PageReply make_reply(std::string id);

  std::shared_ptr<ShellState> state_;
  std::string window_label_;
  PageCallHandler calls_;
  WebViewHost& web_view_;
};

}  // namespace velmoria::platform::win32::webview2
