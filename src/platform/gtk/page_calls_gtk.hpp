// Page calls in the GTK shell: the bridge's scripts and message handler, and the answers.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/app_window.hpp"
#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

class PageCalls {
 public:
  // `calls` gets each call of the window `window_label`; a call from a
  // document other than the launcher's own is refused to `web_view`.
  PageCalls(std::shared_ptr<ShellState> state, std::string window_label, PageCallHandler calls,
            WebViewHost& web_view);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // Adds the transport and the channel's relay to `content`, for the
  // documents `allow_list` names, and takes the calls the channel's message
  // handler receives.
  void attach(WebKitUserContentManager* content, const gchar* const* allow_list,
              const std::string& transport_script, const PageChannel& channel);

 private:
  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);

  std::shared_ptr<ShellState> state_;
  std::string window_label_;
  PageCallHandler calls_;
  WebViewHost& web_view_;
};

}  // namespace velmoria::platform::gtk
