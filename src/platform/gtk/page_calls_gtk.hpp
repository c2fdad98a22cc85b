// Page calls in the GTK shell: the bridge's scripts and message handler, and the answers.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/app_window.hpp"
#include "platform/gtk/shell_state_gtk.hpp"
#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

// The bridge's side in the page: what runs there and where calls arrive.
struct PageBridgeScripts {
  // Run at document start in the page's own top document (and in no other),
  // before the page's own: the transport in the page's world, and the relay
  // in `bridge_world`, the only world that has the message handler.
  std::string transport;
  std::string relay;
  std::string bridge_world;
  // Name of the script message handler the relay posts calls to.
  std::string message_handler;
};

class PageCalls {
 public:
  // `calls` gets each call of the window `window_label`; a call from a
  // document other than the launcher's own is refused to `web_view`.
  PageCalls(std::shared_ptr<ShellState> state, std::string window_label, PageCallHandler calls,
            WebViewHost& web_view);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // Adds the bridge's scripts to `content`, for the documents `allow_list`
  // names, and takes the calls its message handler receives.
  void attach(WebKitUserContentManager* content, const gchar* const* allow_list,
              const PageBridgeScripts& scripts);

 private:
  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);

  std::shared_ptr<ShellState> state_;
  std::string window_label_;
  PageCallHandler calls_;
  WebViewHost& web_view_;
};

}  // namespace velmoria::platform::gtk
