// The web view modes carried out on WebKitGTK: settings on the web view, and
// the variables and standard error its processes inherit from the launcher.
#include "platform/gtk/webview_tuning_gtk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/system.hpp"

namespace velmoria::platform {

std::expected<void, std::string> prepare_webview_processes(
    const WebViewTuning& tuning, const std::optional<std::filesystem::path>& chromium_log) {
  for (const auto& variable : webview_tuning_environment(tuning))
    set_env(variable.name, variable.value);
  if (!chromium_log)
    return {};
  // WebKitGTK has no log file of its own: its processes write their warnings
  // and errors to the standard error they inherit from us. Appended, and never
  // through a symbolic link, like the diagnostic log.
  const int fd =
      ::open(chromium_log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return std::unexpected(last_os_error_text());
  const bool moved = ::dup2(fd, STDERR_FILENO) >= 0;
  const std::string error = moved ? std::string() : last_os_error_text();
  ::close(fd);
  if (!moved)
    return std::unexpected(error);
  return {};
}

namespace gtk {

void apply_webview_tuning(WebKitSettings* settings, const WebViewTuning& tuning) {
  if (!tuning.gpu_compositing)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (!tuning.webgl)
    webkit_settings_set_enable_webgl(settings, FALSE);
}

WebViewSettingsInForce read_webview_settings(WebKitSettings* settings) {
  WebViewSettingsInForce in_force;
  switch (webkit_settings_get_hardware_acceleration_policy(settings)) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND:
      in_force.hardware_acceleration_policy = "on demand";
      break;
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
      in_force.hardware_acceleration_policy = "always";
      break;
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
      in_force.hardware_acceleration_policy = "never";
      break;
  }
  in_force.webgl = webkit_settings_get_enable_webgl(settings) == TRUE;
  read_tuning_environment(get_env, in_force);
  return in_force;
}

}  // namespace gtk
}  // namespace velmoria::platform
