// The pieces the shell is assembled from: window settings, assets, updater operations.
#include "shell/launcher_shell_parts.hpp"

#include "shell/embedded_assets.hpp"
#include "shell/native_catalog.hpp"
#include "shell/page_transport.hpp"
#include "update/updater.hpp"
#include "update/updater_operations.hpp"

namespace velmoria::shell {

// Translates the launcher's configuration into the toolkit's window settings, answers the page's
// file requests and connects the updater to the bridge. A request goes from path to embedded asset
// to decoded body, and the page's document also gets the language written in. The updater part
// builds one shared operations object and registers its methods on an existing bridge by name.
platform::AppWindowConfig toolkit_window_config(const AppConfig& app, const WindowConfig& window) {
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
  // Asset paths begin with a slash, so it is added to the page's name here: index.html becomes
  // /index.html, the one path for which serve_embedded_asset sets the language.
  config.start_path = "/" + std::string(window.page);
  config.transport_script = page_transport_script;
  config.content_security_policy = app.content_security_policy.value_or("");
  config.dialog_caption = app.product.name;
  config.application_identifier = app.product.identifier;
  config.page_channel.relay_script = page_bridge_relay_script;
  config.page_channel.bridge_world = page_bridge_world;
  config.page_channel.message_handler = page_message_handler;
  return config;
}

// An unknown path and an asset that does not decode both give nullopt; the caller cannot tell them
// apart, and the decoder's error text goes no further.
std::optional<platform::AssetResponse> serve_embedded_asset(std::string_view path,
                                                            std::string_view language) {
  const EmbeddedAsset* asset = find_embedded_asset(path);
  if (!asset)
    return std::nullopt;
  auto body = decompress_asset(*asset);
  if (!body)
    return std::nullopt;
  // This has to follow the decoding, as the language is set by searching the plain HTML. The new
  // text is built as a separate string before it replaces the body it was read from.
  if (path == "/index.html")
    *body = with_page_language(*body, language);
  return platform::AssetResponse{std::string(asset->mime_type), std::move(*body)};
}

void add_updater_operations(PageBridge& bridge, std::shared_ptr<platform::EventSink> events,
                            const AppConfig& config) {
  update::UpdaterSettings settings;
  settings.feed_urls = config.updater.feed_urls;
  settings.public_key = config.updater.public_key;
  settings.current_version = std::string(config.product.version_text);
  settings.application_name = std::string(config.product.name);
  // A package name of demo and a version of 1.2.0 give demo/1.2.0, then a space and the platform
  // key in parentheses.
  const std::string user_agent = std::string(config.product.package_name) + "/" +
                                 std::string(config.product.version_text) + " (" +
                                 update::build_platform_key() + ")";
  // Every handler registered below holds a share of this object, so it lives as long as the bridge
  // keeps one of them.
  auto operations = std::make_shared<const update::UpdaterOperations>(
      std::make_shared<update::Updater>(std::move(settings),
                                        update::system_updater_environment(user_agent)),
      std::move(events));

  using Member = void (update::UpdaterOperations::*)(const nlohmann::json&,
                                                     const update::OperationReply&) const;
  const std::pair<std::string_view, Member> table[] = {
      {update::check_operation, &update::UpdaterOperations::check},
      {update::download_operation, &update::UpdaterOperations::download},
      {update::install_operation, &update::UpdaterOperations::install},
      {update::download_and_install_operation, &update::UpdaterOperations::download_and_install},
      {update::close_resource_operation, &update::UpdaterOperations::close_resource},
  };
  // The handlers outlive this function and its table, so they capture the member pointer and the
  // shared pointer by value.
  for (const auto& [name, member] : table) {
    bridge.add_operation(std::string(name), [operations, member](const nlohmann::json& arguments,
                                                                 const CommandReply& reply) {
      ((*operations).*member)(arguments, reply);
    });
  }
}

}  // namespace velmoria::shell
