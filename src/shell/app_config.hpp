// The application's configuration: product identity, version, windows and page permissions.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.hpp"
#include "shell/product_version.hpp"
#include "update/semantic_version.hpp"

namespace velmoria::shell {

// Product identity.
inline constexpr std::string_view product_name = "Velmoria Launcher";
inline constexpr std::string_view application_identifier = "org.velmoria.launcher";
inline constexpr std::string_view product_authors = "Velmoria Zozizo Team";
inline constexpr std::string_view product_description = "Velmoria Zozizo Launcher";
inline constexpr std::string_view package_name = "velmoria-launcher";

// The Windows version resource of the executable.
inline constexpr std::array<std::uint16_t, 4> executable_file_version = {
    static_cast<std::uint16_t>(product_version_major),
    static_cast<std::uint16_t>(product_version_minor),
    static_cast<std::uint16_t>(product_version_patch), 0};
inline constexpr std::string_view executable_company = "velmoria";

inline constexpr std::string_view main_window_label = "main";

// Served with the page's document: only the launcher's own files run, load or
// style it, and it can neither frame nor post anything elsewhere.
inline constexpr std::string_view page_content_security_policy =
    "default-src 'self'; script-src 'self'; object-src 'none'; frame-src 'none'; "
    "base-uri 'none'; form-action 'none'";

struct ProductIdentity {
  std::string_view name;
  std::string_view version_text;
  update::Version version;
  std::string_view identifier;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const LogicalPosition&) const = default;
};

struct RgbaColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  bool operator==(const RgbaColour&) const = default;
};

// How the shell creates a window and its web view. Sizes are logical pixels,
// scaled by the display's scale factor.
struct WindowConfig {
  std::string_view label;
  std::string_view page;  // an embedded asset's path without its leading "/"
  std::string_view title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  bool centred = false;
  std::optional<LogicalPosition> position;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool decorations = false;
  bool shadow = false;
  bool transparent = false;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  RgbaColour background;  // window and web view, before the page paints
  bool developer_tools = false;
  bool drag_and_drop = false;  // files dropped on the window are handled by the shell
  bool zoom_hotkeys = false;
  bool private_browsing = false;
};

// What the page of one window may call among the shell's own operations.
struct PagePermissions {
  std::string_view window_label;
  std::span<const std::string_view> operations;
};

struct UpdaterConfig {
  std::vector<std::string> feed_urls;
  // Base64 of the two-line minisign public-key file; empty in a build without
  // a release key, which leaves the updater unable to verify anything.
  std::string public_key;
};

struct AppConfig {
  ProductIdentity product;
  std::vector<WindowConfig> windows;
  std::span<const EmbeddedAsset> assets;
  std::optional<std::string> content_security_policy;  // served with the page's documents
  std::vector<PagePermissions> permissions;
  UpdaterConfig updater;
};

// The record the shell is assembled from. Built once at start; every value is
// a constant of this build.
AppConfig build_app_config(std::span<const EmbeddedAsset> assets = embedded_assets());

// Shell operations are named "shell:<group>.<operation>"; every other name the
// page calls is one of the launcher's own commands.
inline constexpr std::string_view shell_operation_prefix = "shell:";

constexpr bool is_shell_operation(std::string_view name) {
  return name.starts_with(shell_operation_prefix);
}

// The shell operations granted to the window "main"; no other window is
// granted anything.
std::span<const std::string_view> main_window_operations();

// Whether the page in `window_label` may call the shell operation `operation`.
// Exact names only: no trimming, no case folding. The launcher's own commands
// are not shell operations and are never checked here.
bool is_operation_granted(std::string_view window_label, std::string_view operation);

// The bridge's refusal: `<operation> not allowed on window "<label>"`.
std::string operation_not_allowed_message(std::string_view operation,
                                          std::string_view window_label);

}  // namespace velmoria::shell
