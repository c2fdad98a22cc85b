// The platform's AppWindow on Windows: the WebView2 shell with the real loader.
#include "platform/app_window.hpp"
#include "platform/win32/webview2/webview2_app_window.hpp"

namespace velmoria::platform {

std::expected<std::unique_ptr<AppWindow>, std::string> AppWindow::create(AppWindowConfig config,
                                                                         AssetResolver assets,
                                                                         PageCallHandler calls) {
  return win32::webview2::create_webview2_app_window(std::move(config), std::move(assets),
                                                     std::move(calls),
                                                     win32::webview2::system_webview2_runtime());
}

}  // namespace velmoria::platform
