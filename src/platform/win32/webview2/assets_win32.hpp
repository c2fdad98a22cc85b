// The launcher's page served to WebView2 from the embedded assets on its own origin.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_window.hpp"
#include "platform/win32/webview2/shell_state_win32.hpp"

namespace velmoria::platform::win32::webview2 {

// The path of a request on the page's origin, without query or fragment;
// nothing for any other address.
std::optional<std::string> page_path(std::string_view url);

class PageAssets {
 public:
  // `content_security_policy` goes with every HTML document (empty: none).
  PageAssets(std::shared_ptr<ShellState> state, AssetResolver resolve,
             std::string content_security_policy);
  PageAssets(const PageAssets&) = delete;
  PageAssets& operator=(const PageAssets&) = delete;

  // Answers every request on the page's origin in `view` from the assets.
  void serve_in(ICoreWebView2* view);

 private:
  void serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args);

  std::shared_ptr<ShellState> state_;
  AssetResolver resolve_;
  std::string content_security_policy_;
};

}  // namespace velmoria::platform::win32::webview2
