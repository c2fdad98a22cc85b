// Assembling the launcher: configuration, window, bridge, watchdog, then the main loop.
#include "shell/launcher_shell.hpp"

#include <exception>
#include <optional>
#include <stdexcept>

#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "diagnostics/process_effects.hpp"
#include "platform/app_window.hpp"
#include "platform/instance_claim.hpp"
#include "platform/native_texts.hpp"
#include "platform/rules/webview_tuning.hpp"
#include "platform/system.hpp"
#include "platform/system_facts.hpp"
#include "platform/ui_language.hpp"
#include "shell/app_config.hpp"
#include "shell/close_request.hpp"
#include "shell/command_table.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/launch_hand_over.hpp"
#include "shell/launcher_shell_parts.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_transport.hpp"
#include "shell/watchdog.hpp"
#include "shell/web_content_guard.hpp"
#include "shell/webview_failure_handling.hpp"

namespace velmoria_launcher_lib {
namespace {

using namespace velmoria;

constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;

// The configuration is built on a thread of its own, joined at once. What
// escapes it is thrown again here, on the main thread, whose guard reports the
// panic (record and error box) and ends the process with 101: the box cannot
// be shown from that thread before the toolkit runs.
shell::AppConfig build_configuration_on_large_stack() {
  std::optional<shell::AppConfig> config;
  std::exception_ptr failure;
  auto started = platform::run_on_thread_with_stack(configuration_stack_size, [&] {
    try {
      config = shell::build_app_config();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (!started)
    throw std::runtime_error("unable to create thread with 8MiB stack: " + started.error());
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*config);
}

// The toolkit calls these from C: an exception must not unwind through it, so
// each handler is a panic guard of its own (reported, then exit 101).
void guard_web_view_handlers(platform::WebViewHost& host) {
  host.on_process_failed =
      [handler = std::move(host.on_process_failed)](const platform::ProcessFailure& failure) {
        diagnostics::run_main_guarded([&] { handler(failure); });
      };
  host.on_key = [handler = std::move(host.on_key)](const platform::KeyEvent& event) {
    bool handled = false;
    diagnostics::run_main_guarded([&] { handled = handler(event); });
    return handled;
  };
  host.on_navigation_completed = [handler = std::move(host.on_navigation_completed)](
                                     const platform::NavigationResult& result) {
    diagnostics::run_main_guarded([&] { handler(result); });
  };
  host.on_refused = [handler = std::move(host.on_refused)](const platform::RefusedContent& what) {
    diagnostics::run_main_guarded([&] { handler(what); });
  };
  host.on_dropped = [handler = std::move(host.on_dropped)](const platform::DroppedItems& items) {
    diagnostics::run_main_guarded([&] { handler(items); });
  };
}

void setup_hook(platform::AppWindow& window, std::shared_ptr<platform::EventSink> events,
                const std::string& webview_mode) {
  diagnostics::log_native("=== Setup Hook Entered ===");
  diagnostics::log_native("OS Architecture: " + std::string(platform::build_architecture()));
  if (window.label() != shell::main_window_label)
    return;
  diagnostics::log_native("Main WebviewWindow found. Initializing telemetry and listeners...");
  shell::start_watchdog(window.window_handle());
  // The hook already runs on the main thread, where the handlers belong.
  shell::install_webview_failure_handlers(window.web_view());
  diagnostics::log_native(
      platform::describe_webview_mode(webview_mode, window.web_view().settings_in_force()));
  shell::install_web_content_handlers(
      window.web_view(), std::move(events),
      [](std::string_view record) { diagnostics::log_native(record); });
  guard_web_view_handlers(window.web_view());
}

}  // namespace

void run(const std::string& webview_mode, platform::InstanceClaim* claim) {
  const shell::AppConfig config = build_configuration_on_large_stack();
  const shell::WindowConfig& main_window = config.windows.front();

  platform::AppWindowConfig window_config = shell::toolkit_window_config(config, main_window);
  window_config.page_channel.webview_tuning = platform::webview_tuning_for_mode(webview_mode);
  window_config.log = [](std::string_view record) { diagnostics::log_native(record); };
  window_config.guard = [](const std::function<void()>& body) {
    diagnostics::run_main_guarded(body);
  };
  std::shared_ptr<shell::PageBridge> bridge;
  auto created = platform::AppWindow::create(
      std::move(window_config),
      [](std::string_view path) {
        return shell::serve_embedded_asset(path, platform::ui_language());
      },
      [&bridge](const std::string& label, const std::string& message, platform::PageReply reply) {
        diagnostics::run_main_guarded([&] { bridge->handle(label, message, reply); });
      });
  if (!created)
    throw std::runtime_error("cannot build the launcher window: " + created.error());
  platform::AppWindow& window = **created;

  auto events = std::make_shared<shell::SubscribedEvents>(window.page_events());
  auto hand_over = std::make_shared<shell::LaunchHandOver>(
      window.window_handle(), [](int code) { platform::exit_now(code); });
  bridge = std::make_shared<shell::PageBridge>(
      window.window_handle(), events,
      shell::CommandTable(
          window.window_handle(), events,
          shell::system_command_table_effects([hand_over](commands::HandedOverRunner runner) {
            hand_over->receive(std::move(runner));
          })),
      std::string(main_window.title));
  shell::add_updater_operations(*bridge, events, config);

  // Closing the main window ends the launcher at once, unless a build runs
  // (the user is asked first) or a launch closed it to hand over to its game
  // (the loop ends and the watch follows).
  window.on_close([hand_over](bool refusable) {
    if (hand_over->received())
      return true;
    if (refusable && !shell::confirm_close(shell::system_close_request_effects()))
      return false;
    platform::exit_now(0);
    return true;
  });
  setup_hook(window, events, webview_mode);
  if (claim) {
    claim->on_raise_request([handle = window.window_handle()] {
      diagnostics::log_native(
          "A second launcher of this installation started: bringing the window to the front.");
      if (auto presented = handle->present(); !presented)
        diagnostics::log_native("The window could not come to the front: " + presented.error());
    });
  }
  window.run();

  // Only a launch's hand-over ends the loop. The window and its web view go
  // first, so that nothing but the watch is left of the launcher.
  auto runner = hand_over->take();
  created->reset();
  if (!runner)
    return;
  // A launcher started during the watch starts normally.
  platform::release_instance_claim();
  commands::end_after_hand_over(std::move(*runner), platform::native_text("launch.failureCaption"),
                                commands::late_failure_watch,
                                diagnostics::system_process_effects());
}

}  // namespace velmoria_launcher_lib
