// The application configuration: the product, the main window and what its page is granted.
#include "shell/app_config.hpp"

#include <algorithm>

#ifndef VELMORIA_UPDATE_FEED_URL
#error "VELMORIA_UPDATE_FEED_URL must be defined by the build"
#endif
#ifndef VELMORIA_UPDATE_PUBLIC_KEY
#error "VELMORIA_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace velmoria::shell {
namespace {

// Assembles the launcher's configuration from constants and build macros, and answers which shell
// operations a window's page may call. The array granted_to_main backs the permissions stored in
// the record, the list returned by main_window_operations and the check in is_operation_granted,
// so an edit to it changes all three together. The label main_window_label ties the window to its
// permissions in the same way.
static_assert(product_version_major <= UINT16_MAX && product_version_minor <= UINT16_MAX &&
                  product_version_patch <= UINT16_MAX,
              "each part of the version must fit the Windows version resource");

// Only what the page or a later page may reasonably need: nothing that
// minimizes, closes, moves or resizes the window, which the launcher's own
// commands do.
constexpr std::string_view granted_to_main[] = {
    // events
    "shell:event.listen",
    "shell:event.unlisten",
    "shell:event.emit",
    // resources
    "shell:resources.close",
    // updater
    "shell:updater.check",
    "shell:updater.download",
    "shell:updater.install",
    "shell:updater.download_and_install",
    // window: read-only queries, the shell's drag and its maximize toggle
    "shell:window.inner_size",
    "shell:window.outer_size",
    "shell:window.inner_position",
    "shell:window.outer_position",
    "shell:window.is_maximized",
    "shell:window.is_minimized",
    "shell:window.is_fullscreen",
    "shell:window.is_focused",
    "shell:window.is_visible",
    "shell:window.is_decorated",
    "shell:window.is_resizable",
    "shell:window.current_monitor",
    "shell:window.available_monitors",
    "shell:window.scale_factor",
    "shell:window.theme",
    "shell:window.title",
    "shell:window.start_dragging",
    "shell:window.toggle_maximize",
    // application
    "shell:app.name",
    "shell:app.version",
    "shell:app.identifier",
    // paths: pure text operations, nothing touches the disk
    "shell:path.resolve",
    "shell:path.normalize",
    "shell:path.join",
    "shell:path.dirname",
    "shell:path.basename",
    "shell:path.extname",
    "shell:path.is_absolute",
};

// Sets each field of WindowConfig explicitly. The struct's flags default to false, so dropping a
// line such as resizable, closable or visible would switch that feature off rather than leave it
// to the system.
WindowConfig main_window() {
  WindowConfig window;
  window.label = main_window_label;
  window.page = "index.html";
  window.title = "Velmoria Zozizo - Launcher";
  // Logical pixels: on a display scaled to 150% this is 1470 by 1065 physical pixels. It must not
  // be smaller than the minimum on the next line.
  window.inner_size = {980, 710};
  window.min_inner_size = {840, 540};
  window.max_inner_size = std::nullopt;
  window.centred = true;
  // Left empty because the window is centred; a fixed position would compete with that.
  window.position = std::nullopt;
  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  // The page draws its own title bar and window buttons.
  window.decorations = false;
  window.shadow = false;
  window.transparent = false;
  window.visible = true;
  window.focused = true;
  window.maximized = false;
  window.fullscreen = false;
  window.always_on_top = false;
  window.always_on_bottom = false;
  window.visible_on_all_workspaces = false;
  window.skip_taskbar = false;
  window.content_protected = false;
  window.background = {15, 23, 42, 255};  // #0f172a
  window.developer_tools = true;
  window.drag_and_drop = true;
  window.zoom_hotkeys = false;
  window.private_browsing = false;
  return window;
}

}  // namespace

// The record borrows its assets: only the span is stored, so the array behind it must outlive the
// returned config. The policy, feed address and key are copied into strings the record owns.
AppConfig build_app_config(std::span<const EmbeddedAsset> assets) {
  AppConfig config;
  // Only the three numbers are filled in; the pre-release and build parts of the version stay
  // empty.
  config.product = {.name = product_name,
                    .version_text = product_version,
                    .version = {.major = product_version_major,
                                .minor = product_version_minor,
                                .patch = product_version_patch,
                                .pre_release = {},
                                .build = {}},
                    .identifier = application_identifier,
                    .authors = product_authors,
                    .description = product_description,
                    .package_name = package_name};
  config.windows = {main_window()};
  config.assets = assets;
  config.content_security_policy = std::string(page_content_security_policy);
  // The label must be the one main_window() gives its window, or the grant would match no window.
  // The operations are a span over the static array, so copies of the config share that list.
  config.permissions = {{main_window_label, granted_to_main}};
  config.updater.feed_urls = {VELMORIA_UPDATE_FEED_URL};
  config.updater.public_key = VELMORIA_UPDATE_PUBLIC_KEY;
  return config;
}

// The span points into a constant array that lives as long as the process, so callers may keep it.
std::span<const std::string_view> main_window_operations() {
  return granted_to_main;
}

// Another label is refused before the list is searched. For "main", "shell:window.title" is in the
// list and gives true, while "shell:window.close" is not and gives false.
bool is_operation_granted(std::string_view window_label, std::string_view operation) {
  if (window_label != main_window_label)
    return false;
  return std::ranges::find(granted_to_main, operation) != std::end(granted_to_main);
}

// For "shell:window.close" and "main" the text is `shell:window.close not allowed on window
// "main"`.
std::string operation_not_allowed_message(std::string_view operation,
                                          std::string_view window_label) {
  std::string message(operation);
  message += " not allowed on window \"";
  message += window_label;
  message += '"';
  return message;
}

}  // namespace velmoria::shell
