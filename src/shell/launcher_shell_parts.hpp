// The testable pieces of the shell's assembly.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/app_window.hpp"
#include "platform/event_sink.hpp"
#include "shell/app_config.hpp"
#include "shell/page_bridge.hpp"

namespace velmoria::shell {

// The toolkit's window settings for a configured window, with the page
// channel's relay; the web view tuning is the caller's.
platform::AppWindowConfig toolkit_window_config(const AppConfig& app, const WindowConfig& window);

// Answers a request on the page's host from the embedded assets; nothing else.
// The page's document (/index.html) comes with `language` on its root element.
std::optional<platform::AssetResponse> serve_embedded_asset(std::string_view path,
                                                            std::string_view language);

// The updater's four operations and the release of its handles
// (shell:resources.close), answered by the update component with the
// configuration's updater settings; progress goes to the page through `events`.
void add_updater_operations(PageBridge& bridge, std::shared_ptr<platform::EventSink> events,
                            const AppConfig& config);

}  // namespace velmoria::shell
