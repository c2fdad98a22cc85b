// Decides WebKit's navigation, new-window and response policies, and reports finished loads.
#include "platform/gtk/navigation_gtk.hpp"

#include "platform/gtk/page_origin_gtk.hpp"
#include "platform/rules/page_origin.hpp"

namespace velmoria::platform::gtk {

// Keeps the view on documents of the launcher's own origin and reports how loads end. WebKit asks
// `on_decide_policy` about navigations, new windows and responses, and what it turns down goes
// through `refuse` to the host's `on_refused`. The two load handlers share `load_failed_`, so that
// a failed load is not reported again as a success. The signals carry a plain pointer to this
// object and nothing here disconnects them, so it must outlive the view's use of them.
void NavigationPolicy::attach(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

void NavigationPolicy::refuse(RefusedKind kind, const char* uri) {
  if (web_view_.on_refused)
    web_view_.on_refused({kind, uri ? uri : ""});
}

bool NavigationPolicy::is_own(const char* uri) const {
  // A null address counts as foreign, so a request without one is refused.
  return uri && is_page_origin_url(uri, page_scheme, page_host);
}

void NavigationPolicy::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  // WebKit follows "load-failed" with a finished event for the same load; without the flag that
  // event would report success after the failure.
  if (event == WEBKIT_LOAD_FINISHED && !self->load_failed_ &&
      self->web_view_.on_navigation_completed) {
    const char* uri = webkit_web_view_get_uri(view);
    self->web_view_.on_navigation_completed({true, 0, uri ? uri : ""});
  }
  // Cleared at the next start rather than at the finish, so the flag still stands when the failed
  // load's finished event arrives.
  if (event == WEBKIT_LOAD_STARTED)
    self->load_failed_ = false;
}

gboolean NavigationPolicy::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                          GError* error, gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  self->load_failed_ = true;
  if (self->web_view_.on_navigation_completed) {
    self->web_view_.on_navigation_completed(
        {false, error ? error->code : 0, failing_uri ? failing_uri : ""});
  }
  // FALSE leaves the failure to WebKit's own handling as well, such as its error page.
  return FALSE;
}

gboolean NavigationPolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<NavigationPolicy*>(data);
  const char* uri = nullptr;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (self->is_own(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        self->refuse(RefusedKind::navigation, uri);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Even an address of the launcher's own origin gets no new window, so `is_own` is not asked
      // here.
      webkit_policy_decision_ignore(decision);
      self->refuse(RefusedKind::new_window, uri);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A document whose response comes from elsewhere (a redirect) is refused too.
      uri = webkit_uri_request_get_uri(
          webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
      if (self->is_own(uri))
        return FALSE;  // WebKit's own handling (show it, or download what it cannot show)
      webkit_policy_decision_ignore(decision);
      self->refuse(RefusedKind::navigation, uri);
      return TRUE;
    }
    default:
      // FALSE means no decision was made here, and WebKit applies its default.
      return FALSE;
  }
}

}  // namespace velmoria::platform::gtk
