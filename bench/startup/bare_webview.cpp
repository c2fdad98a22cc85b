// Baseline for the start-up benchmark: the least a WebKitGTK window can do to
// show a page from memory and hear from it over a script message handler. When
// the page's first message arrives it writes the given file, like the launcher
// writes its first page record. With --no-compositing it draws the way the
// launcher does on a machine without a GPU, for a like-for-like baseline.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

const char* marker_path = nullptr;

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  if (FILE* marker = std::fopen(marker_path, "w")) {
    std::fputs("answered\n", marker);
    std::fclose(marker);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool no_compositing = argc == 3 && std::strcmp(argv[2], "--no-compositing") == 0;
  if (argc != 2 && !no_compositing) {
    std::fprintf(stderr, "usage: bare_webview MARKER_FILE [--no-compositing]\n");
    return 2;
  }
  marker_path = argv[1];
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  if (no_compositing)
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 710);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<!doctype html><html><body style='background:#0f172a;color:white'>bare page"
      "<script>window.webkit.messageHandlers.bench.postMessage('ready');</script></body></html>",
      "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
