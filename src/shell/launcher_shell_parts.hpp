#pragma once

#include <optional>
#include <string_view>

#include "platform/app_window.hpp"
#include "shell/app_config.hpp"
#include "shell/page_bridge.hpp"

namespace velmoria::shell {

// The custom scheme and host the page is served from.
inline constexpr std::string_view page_scheme = "velmoria";
inline constexpr std::string_view page_host = "localhost";

// The processor architecture this build is for, as the setup hook records it.
const char* build_architecture();

// The toolkit's window settings for a configured window.
platform::AppWindowConfig toolkit_window_config(const WindowConfig& window);

// Answers a request on the page's host from the embedded assets; nothing else.
std::optional<platform::AssetResponse> serve_embedded_asset(std::string_view path);

// The updater's four operations, until the update component is part of the
// build: each answers that it is not available.
void add_updater_operations(PageBridge& bridge);

}  // namespace velmoria::shell
