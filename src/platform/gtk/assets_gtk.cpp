// Serves the page's assets on the launcher's URI scheme, with the content security policy.
#include "platform/gtk/assets_gtk.hpp"

#include <libsoup/soup.h>

#include <optional>
#include <utility>

#include "platform/gtk/page_origin_gtk.hpp"

namespace velmoria::platform::gtk {

PageAssets::PageAssets(AssetResolver resolve, std::string content_security_policy)
    : resolve_(std::move(resolve)), content_security_policy_(std::move(content_security_policy)) {}

// The callback gets a bare `this` with no destroy notify, so this object must neither move nor die
// while the context can still ask for pages. The window's build() calls this before it creates the
// view, so the first load already finds the scheme registered.
void PageAssets::serve_in(WebKitWebContext* context) {
  const std::string scheme(page_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Each request is answered before this returns: with the resolver's asset, or with a plain-text
// 404 when the URI has another origin or the resolver finds nothing.
void PageAssets::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<PageAssets*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = page_origin() + "/";
  std::optional<AssetResponse> asset;
  if (uri.starts_with(prefix)) {
    // The path alone: no query or fragment selects a different file.
    std::string path = webkit_uri_scheme_request_get_path(request);
    asset = self->resolve_(path);
  }
  const std::string body = asset ? asset->body : std::string("not found");
  // Copies the body, because WebKit may read the stream after the local string is gone.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The length is in bytes, 9 for the "not found" body.
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  if (asset) {
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // A prefix test, so "text/html; charset=utf-8" gets the policy too.
    if (asset->mime_type.starts_with("text/html") && !self->content_security_policy_.empty()) {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  self->content_security_policy_.c_str());
      webkit_uri_scheme_response_set_http_headers(response, headers);  // takes them
    }
  } else {
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds its own references by now; these calls drop only the local ones.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace velmoria::platform::gtk
