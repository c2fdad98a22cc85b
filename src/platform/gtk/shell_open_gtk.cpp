// Opening a file or folder with the desktop's default program, through GIO.
#include <gio/gio.h>

#include "platform/shell_open.hpp"

namespace velmoria::platform {

std::expected<void, std::string> open_with_default_program(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string text = error ? error->message : "the path cannot be written as a URI";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!launched) {
    std::string text = error ? error->message : "no program opens it";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace velmoria::platform
