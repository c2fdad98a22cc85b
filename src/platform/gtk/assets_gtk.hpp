// The launcher's page served to WebKit from the embedded assets on its own URI scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/app_window.hpp"

namespace velmoria::platform::gtk {

class PageAssets {
 public:
  // `content_security_policy` goes with every HTML document (empty: none).
  PageAssets(AssetResolver resolve, std::string content_security_policy);
  PageAssets(const PageAssets&) = delete;
  PageAssets& operator=(const PageAssets&) = delete;

  // Answers the scheme in `context` from the assets, as a secure scheme that
  // allows CORS. Outlives `context`.
  void serve_in(WebKitWebContext* context);

 private:
  static void serve_asset(WebKitURISchemeRequest* request, gpointer data);

  AssetResolver resolve_;
  std::string content_security_policy_;
};

}  // namespace velmoria::platform::gtk
