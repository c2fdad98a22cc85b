// The window and web view the page lives in: one AppWindow per toolkit (gtk/, win32/webview2/).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/page_channel.hpp"
#include "platform/webview_host.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::platform {

// What the toolkit needs to build the one window and its web view: the
// portable part, then the toolkit's page channel.
struct AppWindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool centred = true;
  bool visible = true;
  bool focused = true;
  std::uint8_t background_red = 0;
  std::uint8_t background_green = 0;
  std::uint8_t background_blue = 0;
  std::uint8_t background_alpha = 255;
  bool developer_tools = false;
  // The first page, a path on the page's origin (which each toolkit decides).
  std::string start_path;
  // Run at document start in the page's own top document (and in no other),
  // before the page's own scripts, in the page's world.
  std::string transport_script;
  // Sent with every HTML document served on the page's origin; empty: none.
  std::string content_security_policy;
  // The caption of the page's alerts and confirmations, shown as the
  // launcher's own dialogs.
  std::string dialog_caption;
  // The application's identifier; it names the per-user folder that keeps
  // the web view's profile (Windows).
  std::string application_identifier;
  PageChannel page_channel;
  // Writes one diagnostic record; the toolkit records a failure to start
  // here before it shows the failure's box, so the log says why it ended.
  std::function<void(std::string_view record)> log;
  // Runs the launcher's code that the toolkit calls from its own loop (tasks
  // posted to the main thread, the asset handler) under the launcher's panic
  // guard, so that no exception unwinds through the system's frames. Unset,
  // the code runs as it is.
  std::function<void(const std::function<void()>& body)> guard;
};

struct AssetResponse {
  std::string mime_type;
  std::string body;
};

// Answers a request for `path` on the page's host; std::nullopt is "not found".
using AssetResolver = std::function<std::optional<AssetResponse>(std::string_view path)>;

// The one answer to a page call. Callable once, from any thread; the answer is
// delivered on the main loop.
using PageReply = std::function<void(std::expected<nlohmann::ordered_json, std::string>)>;

// A call from the page: the calling window's label, the raw message (a JSON
// text) and the reply.
using PageCallHandler =
    std::function<void(const std::string& window_label, const std::string& message, PageReply)>;

// The toolkit's application: one frameless window with a web view that shows
// embedded assets from a custom scheme. Created and run on the main thread.
class AppWindow {
 public:
  virtual ~AppWindow() = default;

  // Builds the toolkit and the window; fails when no display can be opened.
  static std::expected<std::unique_ptr<AppWindow>, std::string> create(AppWindowConfig config,
                                                                       AssetResolver assets,
                                                                       PageCallHandler calls);

  virtual const std::string& label() const = 0;
  // Thread-safe handles; they stay usable (and fail) after the window is gone.
  virtual std::shared_ptr<WindowHandle> window_handle() = 0;
  // Hands `name` and `payload` to `window.__velmoria._dispatch` in the page
  // (in a batch, through `_dispatchBatch`).
  virtual std::shared_ptr<EventSink> page_events() = 0;
  virtual WebViewHost& web_view() = 0;
  // Called on the main thread when the window is asked to close (with true:
  // a false answer keeps the window open) or destroyed (with false; the
  // answer is not looked at).
  virtual void on_close(std::function<bool(bool refusable)> handler) = 0;
  // Runs `task` on the main loop (at once when already on it).
  virtual void run_on_main(std::function<void()> task) = 0;
  // Shows the window and runs the event loop until it is quit.
  virtual void run() = 0;
};

}  // namespace velmoria::platform
