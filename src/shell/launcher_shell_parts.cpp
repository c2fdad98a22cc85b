#include "shell/launcher_shell_parts.hpp"

#include "shell/embedded_assets.hpp"
#include "shell/page_transport.hpp"

namespace velmoria::shell {

const char* build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

platform::AppWindowConfig toolkit_window_config(const WindowConfig& window) {
  platform::AppWindowConfig config;
  config.label = window.label;
  config.title = window.title;
  config.width = static_cast<int>(window.inner_size.width);
  config.height = static_cast<int>(window.inner_size.height);
  config.min_width = static_cast<int>(window.min_inner_size.width);
  config.min_height = static_cast<int>(window.min_inner_size.height);
  config.resizable = window.resizable;
  config.decorations = window.decorations;
  config.centred = window.centred;
  config.visible = window.visible;
  config.focused = window.focused;
  config.background_red = window.background.red;
  config.background_green = window.background.green;
  config.background_blue = window.background.blue;
  config.background_alpha = window.background.alpha;
  config.developer_tools = window.developer_tools;
  config.scheme = page_scheme;
  config.host = page_host;
  config.start_path = "/" + std::string(window.page);
  config.transport_script = page_transport_script;
  config.message_handler = page_message_handler;
  return config;
}

std::optional<platform::AssetResponse> serve_embedded_asset(std::string_view path) {
  const EmbeddedAsset* asset = find_embedded_asset(path);
  if (!asset)
    return std::nullopt;
  auto body = decompress_asset(*asset);
  if (!body)
    return std::nullopt;
  return platform::AssetResponse{std::string(asset->mime_type), std::move(*body)};
}

void add_updater_operations(PageBridge& bridge) {
  for (const char* name : {"shell:updater.check", "shell:updater.download", "shell:updater.install",
                           "shell:updater.download_and_install"}) {
    bridge.add_operation(name, [](const nlohmann::json&, const CommandReply& reply) {
      reply(std::unexpected(std::string("The updater is not part of this build yet.")));
    });
  }
}

}  // namespace velmoria::shell
