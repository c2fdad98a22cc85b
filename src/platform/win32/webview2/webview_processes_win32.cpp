// WebView2 takes the web view mode and its log through the browser arguments
// (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, --enable-logging --log-file=...),
// which the start-up sequence has already set; there is nothing else to
// ready in this process, and the browser writes its log file itself.
#include "platform/rules/webview_tuning.hpp"

namespace velmoria::platform {

std::expected<void, std::string> prepare_webview_processes(
    const WebViewTuning&, const std::optional<std::filesystem::path>&) {
  return {};
}

}  // namespace velmoria::platform
