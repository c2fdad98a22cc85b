// The web view's failures, keys, navigations, drops and settings, as the shell handles them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rules/webview_tuning.hpp"

namespace velmoria::platform {

// Kinds of web view process failure, numbered as the Windows web view numbers
// them so records read the same on every platform.
enum class ProcessFailedKind : std::int32_t {
  browser_process_exited = 0,
  render_process_exited = 1,
  render_process_unresponsive = 2,
  frame_render_process_exited = 3,
  utility_process_exited = 4,
  sandbox_helper_process_exited = 5,
  gpu_process_exited = 6,
  ppapi_plugin_process_exited = 7,
  ppapi_broker_process_exited = 8,
  unknown_process_exited = 9,
};

struct ProcessFailure {
  std::int32_t kind = 0;  // a ProcessFailedKind value, or any other number
  std::int32_t exit_code = 0;
  std::string description;
};

enum class KeyEventKind : std::int32_t {
  key_down = 0,
  key_up = 1,
  system_key_down = 2,
  system_key_up = 3
};

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::key_down;
  std::uint32_t virtual_key = 0;  // Windows virtual-key code
};

struct NavigationResult {
  bool success = true;
  std::int32_t web_error_status = 0;
  std::string url;  // the document the navigation ended on, or tried to reach
};

// What the web view refused because it was not the launcher's own page.
enum class RefusedKind {
  navigation,  // a document for the page or for a frame inside it
  new_window,  // window.open, a link with a target, ...
  page_call,   // a command call while another document was shown
};

struct RefusedContent {
  RefusedKind kind = RefusedKind::navigation;
  std::string url;
};

// What a drop on the window carried: local files, and everything else (links,
// text, remote files), which is ignored.
struct DroppedItems {
  std::vector<std::string> paths;
  std::vector<std::string> ignored;
};

// The web view as the failure handlers see it. Called on the main thread.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // The engine's version text, when it can tell.
  virtual std::optional<std::string> browser_version() = 0;
  virtual std::expected<void, std::string> reload() = 0;
  // Shows the web view (after a navigation has completed).
  virtual void make_visible() = 0;
  // False when the engine runs the page in a single web process and reports
  // only that process's end (WebKitGTK); the handlers then tell a renderer that
  // can never start from a passing crash themselves.
  virtual bool reports_browser_process_exits() const = 0;
  // The rendering settings the web view runs with, when the engine can tell.
  virtual std::optional<WebViewSettingsInForce> settings_in_force() { return std::nullopt; }

  // Handlers; each is called on the main thread. The key handler returns true
  // when it has handled the key, so the page never sees it.
  std::function<void(const ProcessFailure&)> on_process_failed;
  std::function<bool(const KeyEvent&)> on_key;
  std::function<void(const NavigationResult&)> on_navigation_completed;
  // Something the web view refused (it has already been refused).
  std::function<void(const RefusedContent&)> on_refused;
  // A drop on the window; it never navigates the page.
  std::function<void(const DroppedItems&)> on_dropped;
};

}  // namespace velmoria::platform
