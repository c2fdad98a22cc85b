// The web view failure decisions: reload, relaunch, give up, and their records.
#include "shell/webview_failure_handling.hpp"
#include "commands/child_output.hpp"

#include <memory>
#include <utility>

#include "commands/crash_report.hpp"
#include "platform/native_texts.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"
#include "shell/relaunch_counter.hpp"

namespace velmoria::shell {
namespace {

// Windows' virtual-key code of F5.
constexpr std::uint32_t f5_key = 0x74;

struct KindEntry {
  std::string_view name;
  FailureAction action;
};

// Indexed by the kind number, so the order is fixed: 1 gives RENDER_PROCESS_EXITED and reload, 4
// gives UTILITY_PROCESS_EXITED and none. An entry inserted in the middle would shift the name and
// action of those after it.
constexpr std::array<KindEntry, 10> kind_table = {{
    {"BROWSER_PROCESS_EXITED", FailureAction::recover},
    {"RENDER_PROCESS_EXITED", FailureAction::reload},
    {"RENDER_PROCESS_UNRESPONSIVE", FailureAction::reload},
    {"FRAME_RENDER_PROCESS_EXITED", FailureAction::reload},
    {"UTILITY_PROCESS_EXITED", FailureAction::none},
    {"SANDBOX_HELPER_PROCESS_EXITED", FailureAction::none},
    {"GPU_PROCESS_EXITED", FailureAction::reload},
    {"PPAPI_PLUGIN_PROCESS_EXITED", FailureAction::none},
    {"PPAPI_BROKER_PROCESS_EXITED", FailureAction::none},
    {"UNKNOWN_PROCESS_EXITED", FailureAction::none},
}};

std::optional<KindEntry> kind_entry(std::int32_t kind) {
  // The number is signed and may lie outside the table: -1 and 10 give no entry, which the callers
  // turn into "OTHER" and no action.
  if (kind < 0 || static_cast<std::size_t>(kind) >= kind_table.size())
    return std::nullopt;
  return kind_table[static_cast<std::size_t>(kind)];
}

// The outcome as the records show it; the error is the web view's own text.
std::string reload_outcome(const std::expected<void, std::string>& outcome) {
  return outcome ? std::string("Ok(())") : "Err(" + outcome.error() + ")";
}

std::string upper_hex(std::uint32_t value) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  // The body runs once even for 0, giving "0". For 116 it puts down 4, then 7 in front of it,
  // giving "74".
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

void handle_process_failure(platform::WebViewHost& host,
                            const std::shared_ptr<const WebViewFailureEffects>& effects,
                            const platform::ProcessFailure& failure) {
  const std::string kind = std::to_string(failure.kind);
  effects->log(
      "[PROCESS_FAILED] kind=" + kind + " (" + std::string(failure_kind_name(failure.kind)) +
      ") exit_code=" + std::to_string(failure.exit_code) + " desc='" + failure.description + "'");
  effects->start_thread("crash report", effects->crash_report);
  const FailureAction action = failure_action(failure.kind);
  if (action == FailureAction::recover)
    effects->start_thread("web view recovery", [effects] { run_recovery(*effects); });
  if (action == FailureAction::reload) {
    effects->log("[PROCESS_FAILED] Triggering CoreWebView2.Reload() auto-recovery...");
    effects->log("[PROCESS_FAILED] Reload() returned: " + reload_outcome(host.reload()));
  } else {
    effects->log("[PROCESS_FAILED] Informational notification for kind=" + kind +
                 " (no action taken)");
  }
}

bool handle_key(platform::WebViewHost& host, const WebViewFailureEffects& effects,
                const platform::KeyEvent& event) {
  if (event.kind != platform::KeyEventKind::key_down &&
      event.kind != platform::KeyEventKind::system_key_down)
    return false;
  effects.log("[NATIVE_KEY] KeyDown vk=0x" + upper_hex(event.virtual_key) + " (" +
              std::to_string(event.virtual_key) + ")");
  if (event.virtual_key != f5_key)
    return false;
  effects.log("[NATIVE_KEY] F5 key detected! Forcing native CoreWebView2.Reload()...");
  effects.log("[NATIVE_KEY] Reload() returned: " + reload_outcome(host.reload()));
  return true;
}

void handle_navigation(platform::WebViewHost& host, const WebViewFailureEffects& effects,
                       const platform::NavigationResult& result) {
  effects.log(std::string("[NAVIGATION_COMPLETED] is_success=") +
              (result.success ? "true" : "false") +
              " status=" + std::to_string(result.web_error_status) + " url=" + result.url);
  host.make_visible();
}

}  // namespace

std::string_view failure_kind_name(std::int32_t kind) {
  const auto entry = kind_entry(kind);
  return entry ? entry->name : "OTHER";
}

FailureAction failure_action(std::int32_t kind) {
  const auto entry = kind_entry(kind);
  return entry ? entry->action : FailureAction::none;
}

platform::SpawnRequest tasklist_request(std::string_view image_name) {
  platform::SpawnRequest request;
  request.program = "tasklist";
  // The filter is one argument although it contains spaces, for example "IMAGENAME eq RTSS.exe";
  // /NH leaves out the column headers.
  request.arguments = {"/FI", "IMAGENAME eq " + std::string(image_name), "/NH"};
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  request.creation_flags = platform::create_no_window;
  return request;
}

bool tasklist_names_process(std::string_view output, std::string_view image_name) {
  // Console output need not be valid UTF-8, hence the lossy conversion, which leaves ASCII image
  // names intact. Lowering both sides lets "rtss.exe" match "RTSS.exe".
  return platform::ascii_lower(platform::lossy_utf8(output))
             .find(platform::ascii_lower(image_name)) != std::string::npos;
}

platform::SpawnRequest relaunch_request(const std::filesystem::path& executable,
                                        std::uint32_t attempt) {
  platform::SpawnRequest request;
  request.program = executable;
  request.environment = {{std::string(relaunch_variable), std::to_string(attempt)}};
  return request;
}

WebViewFailureEffects system_webview_failure_effects() {
  auto effects = diagnostics::with_system_process_effects<WebViewFailureEffects>();
  effects.run_for_output = [](const platform::SpawnRequest& request) {
    return commands::run_for_output(request, "tasklist stderr");
  };
  effects.current_exe = [] { return platform::current_exe(); };
  effects.get_env = [](const std::string& name) { return platform::get_env(name); };
  effects.relaunch = [](const platform::SpawnRequest& request) {
    // Dropping the child lets it run on; this process is about to end anyway.
    (void)platform::spawn(request);
  };
  effects.crash_report = [] { commands::report_crash_events(); };
  return effects;
}

void install_webview_failure_handlers(platform::WebViewHost& host, WebViewFailureEffects effects) {
  if (const auto version = host.browser_version())
    effects.log("CoreWebView2 Runtime Version: " + *version);
  // Shared: the recovery thread may outlive the handler call that started it.
  auto shared = std::make_shared<const WebViewFailureEffects>(std::move(effects));
  // Where the engine reports only that its single web process ended, that end
  // is classified here (see WebProcessFailureClassifier).
  std::shared_ptr<WebProcessFailureClassifier> classifier;
  if (!host.reports_browser_process_exits())
    classifier = std::make_shared<WebProcessFailureClassifier>();
  host.on_process_failed = [&host, shared, classifier](const platform::ProcessFailure& failure) {
    platform::ProcessFailure classified = failure;
    if (classifier)
      classified.kind = static_cast<std::int32_t>(classifier->classify_termination());
    handle_process_failure(host, shared, classified);
  };
  host.on_key = [&host, shared](const platform::KeyEvent& event) {
    return handle_key(host, *shared, event);
  };
  host.on_navigation_completed = [&host, shared,
                                  classifier](const platform::NavigationResult& result) {
    if (classifier)
      classifier->on_navigation_completed(result);
    handle_navigation(host, *shared, result);
  };
}

void run_recovery(const WebViewFailureEffects& effects) {
  effects.sleep(recovery_delay);
  for (const std::string_view image_name : overlay_image_names) {
    const auto output = effects.run_for_output(tasklist_request(image_name));
    if (!output || !tasklist_names_process(*output, image_name))
      continue;
    effects.log("[RECOVERY] Overlay process detected: " + std::string(image_name) +
                ". Showing guidance.");
    effects.show_warning_box(platform::native_text("webView.overlayCaption"),
                             platform::native_text("webView.overlayGuidance"));
    effects.exit_process(1);
    return;
  }
  const std::uint32_t relaunches = relaunch_count(effects.get_env(std::string(relaunch_variable)));
  if (relaunches >= relaunch_limit) {
    effects.log("[RECOVERY] Browser process exited again; giving up after 2 relaunches.");
    effects.show_warning_box(platform::native_text("webView.giveUpCaption"),
                             platform::native_text("webView.giveUp"));
    effects.exit_process(1);
    return;
  }
  const std::uint32_t attempt = relaunches + 1;
  effects.log("[RECOVERY] Relaunching launcher (attempt " + std::to_string(attempt) + "/2)...");
  const auto executable = effects.current_exe();
  if (!executable) {
    effects.exit_process(0);
    return;
  }
  effects.relaunch(relaunch_request(*executable, attempt));
  effects.exit_process(0);
}

void WebProcessFailureClassifier::on_navigation_completed(
    const platform::NavigationResult& result) {
  if (result.success)
    died_since_successful_navigation_ = false;
}

platform::ProcessFailedKind WebProcessFailureClassifier::classify_termination() {
  // A first death finds the flag false, sets it and returns a renderer exit. A second death before
  // a successful navigation finds it true and returns a browser exit; after a success in between,
  // it counts as a first one again.
  if (died_since_successful_navigation_)
    return platform::ProcessFailedKind::browser_process_exited;
  died_since_successful_navigation_ = true;
  return platform::ProcessFailedKind::render_process_exited;
}

}  // namespace velmoria::shell
