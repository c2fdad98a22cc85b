// The GTK shell's navigation policy: the page loads only its own documents and opens no windows.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/webview_host.hpp"

namespace velmoria::platform::gtk {

class NavigationPolicy {
 public:
  // Refusals and finished loads go to `web_view`.
  explicit NavigationPolicy(WebViewHost& web_view) : web_view_(web_view) {}
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  void attach(WebKitWebView* view);

 private:
  void refuse(RefusedKind kind, const char* uri);
  bool is_own(const char* uri) const;
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer data);

  WebViewHost& web_view_;
  bool load_failed_ = false;
};

}  // namespace velmoria::platform::gtk
