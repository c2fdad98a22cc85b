// The start sequence: session records, web view environment, self-update, then the shell.
#include "app/startup.hpp"

#include <algorithm>
#include <string>

#include "app/single_launcher.hpp"
#include "app/update_self_copy.hpp"
#include "app/webview_environment.hpp"
#include "commands/installation_root.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "platform/instance_claim.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"
#include "platform/ui_language.hpp"
#include "platform/utf8_path.hpp"
#include "shell/launcher_shell.hpp"
#include "shell/native_catalog.hpp"

namespace velmoria::app {

using diagnostics::log_main;

int launcher_main() {
  const bool diagnostic = diagnostics::is_diagnostic_mode();

  const auto executable = platform::current_exe();
  const std::filesystem::path executable_path = executable ? *executable : std::filesystem::path();
  // A rootless or empty path has no folder of its own: use the current directory.
  std::filesystem::path executable_folder = executable_path.parent_path();
  if (executable_folder.empty())
    executable_folder = ".";
  const std::filesystem::path chromium_log_path = executable_folder / "launcher-chromium.log";

  if (diagnostic) {
    const auto working_dir = platform::current_dir();
    log_main(std::string(50, '='));
    log_main("=== Velmoria Launcher Diagnostic Session Start ===");
    log_main("Exe Path: " + platform::path_to_utf8(executable_path));
    log_main("Working Dir: " +
             (working_dir ? platform::path_to_utf8(*working_dir) : std::string()));
    log_main("Chromium Log Destination: " + platform::path_to_utf8(chromium_log_path));
  }

  // The UI language first: every box from here on shows its texts. Its
  // records follow the session's banner.
  const std::string_view language = platform::ui_language();
  const auto catalog_problem = shell::install_native_catalog(language);

  const WebViewEnvironment webview =
      prepare_webview_environment(executable_folder, chromium_log_path);

  const auto arguments = platform::command_line_arguments();
  if (std::ranges::any_of(arguments, [](const std::string& argument) {
        return platform::equals_ignoring_ascii_case(argument, "/UPDATE");
      })) {
    run_update_self_copy();
  }

  // One launcher per installation: a second one brings the first to the front
  // and ends. A launcher that follows another waits for the other's claim.
  const bool successor = follows_another_launcher(arguments, platform::get_env);
  // Read once: the launchers this one starts follow it by their own marks.
  platform::set_env(std::string(hand_over_variable), "");
  auto claim = claim_launcher(commands::find_installation_root(), successor,
                              system_single_launcher_effects(diagnostic));
  if (!claim.go_on)
    return 0;
  platform::InstanceClaim* const instance_claim = claim.claim.get();
  platform::hold_instance_claim(std::move(claim.claim));

  diagnostics::install_panic_hook();
  diagnostics::run_main_guarded([&] {
    if (diagnostic) {
      log_main("Calling velmoria_launcher_lib::run()...");
      diagnostics::log_native("UI language: " + std::string(language));
      if (catalog_problem)
        diagnostics::log_native(*catalog_problem);
    }
    velmoria_launcher_lib::run(webview.mode, instance_claim);
    if (diagnostic)
      log_main("velmoria_launcher_lib::run() finished.");
  });
  return 0;
}

}  // namespace velmoria::app
