// What the Windows web view shell (WebView2) will provide. Until it is built,
// the launcher says so in a message box and ends instead of showing a window.
#include "platform/app_window.hpp"
#include "platform/message_box.hpp"
#include "platform/system.hpp"
#include "platform/webview_tuning.hpp"

namespace velmoria::platform {
namespace {

constexpr const char* shell_missing =
    "The web view shell of the Windows launcher is not built yet: this build "
    "cannot show the launcher's window.";

}  // namespace

std::expected<std::unique_ptr<AppWindow>, std::string> AppWindow::create(AppWindowConfig config,
                                                                         AssetResolver,
                                                                         PageCallHandler) {
  show_error_box(config.title.empty() ? "Velmoria Launcher" : config.title, shell_missing);
  exit_now(1);
}

// No web view process is started, so there is nothing to prepare for it.
std::expected<void, std::string> prepare_webview_processes(
    const WebViewTuning&, const std::optional<std::filesystem::path>&) {
  return {};
}

}  // namespace velmoria::platform
