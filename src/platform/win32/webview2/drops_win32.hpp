// Drops on the WebView2 window: the relay takes them, the shell sorts them.
#pragma once

#include "platform/webview_host.hpp"
#include "platform/win32/webview2/page_messages.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

// Hands the drop `drop`, whose files travel as the additional objects of
// `args`, to `web_view.on_dropped`.
void take_drop(const DropMessage& drop, ICoreWebView2WebMessageReceivedEventArgs* args,
               WebViewHost& web_view);

}  // namespace velmoria::platform::win32::webview2
