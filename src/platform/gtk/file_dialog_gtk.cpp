// The Linux stand-in for the Windows open-file and folder-browser dialogs:
// GTK's file chooser, the launcher window's own (transient for it, centred on
// it, no larger than the screen's work area); the desktop portal's dialog
// where the toolkit would use a portal (then only its parent is ours to set).
#include <gtk/gtk.h>

#include <cctype>
#include <future>

#include "platform/file_dialog.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/toolkit_start.hpp"
#include "platform/native_texts.hpp"

namespace velmoria::platform {
namespace {

// GTK 3 matches patterns case-sensitively; the Windows dialog does not, so
// "*.iso" must also offer "GAME.ISO".
std::string case_blind_pattern(const std::string& pattern) {
  std::string blind;
  for (const char c : pattern) {
    const auto byte = static_cast<unsigned char>(c);
    // "*.iso" becomes "*.[iI][sS][oO]". Bytes from 0x80 up stay as they are, so a multi-byte UTF-8
    // character is never split by brackets.
    if (std::isalpha(byte) && byte < 0x80) {
      blind += '[';
      blind += static_cast<char>(std::tolower(byte));
      blind += static_cast<char>(std::toupper(byte));
      blind += ']';
    } else {
      blind += c;
    }
  }
  return blind;
}

struct DialogRequest {
  GtkFileChooserAction action;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_folder;
};

// As the toolkit decides: a sandbox, or a portal asked for.
bool portal_wanted() {
  const char* asked = g_getenv("GTK_USE_PORTAL");
  return (asked && asked[0] == '1') || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

// The portal's dialog is another program's window, placed by it; the
// toolkit's own is a window of ours, which can be made to fit.
struct Chooser {
  GObject* object = nullptr;
  GtkFileChooser* chooser = nullptr;

  static Chooser open(const DialogRequest& request, const char* accept) {
    GtkWindow* parent = gtk::main_window();
    const std::string cancel = native_text("button.cancel");
    if (portal_wanted()) {
      GtkFileChooserNative* native = gtk_file_chooser_native_new(
          request.title.c_str(), parent, request.action, accept, cancel.c_str());
      return {G_OBJECT(native), GTK_FILE_CHOOSER(native)};
    }
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, request.action, cancel.c_str(),
                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk::fit_to_main_window(GTK_WINDOW(dialog));
    return {G_OBJECT(g_object_ref_sink(dialog)), GTK_FILE_CHOOSER(dialog)};
  }

  bool run() const {
    if (GTK_IS_NATIVE_DIALOG(object))
      return gtk_native_dialog_run(GTK_NATIVE_DIALOG(object)) == GTK_RESPONSE_ACCEPT;
    return gtk_dialog_run(GTK_DIALOG(object)) == GTK_RESPONSE_ACCEPT;
  }

  void close() const {
    if (GTK_IS_WIDGET(object))
      gtk_widget_destroy(GTK_WIDGET(object));
    g_object_unref(object);
  }
};

DialogChoice run_chooser(const DialogRequest& request) {
  // Our own labels in the UI language, not the toolkit's translations.
  const std::string accept = native_text(
      request.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "button.select" : "button.open");
  const Chooser chooser = Chooser::open(request, accept.c_str());
  GtkFileChooser* as_chooser = chooser.chooser;
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  std::error_code ignored;
  if (request.start_folder && std::filesystem::is_directory(*request.start_folder, ignored))
    gtk_file_chooser_set_current_folder(as_chooser, request.start_folder->c_str());
  for (const auto& filter : request.filters) {
    // The chooser takes ownership of the floating filter.
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& pattern : filter.patterns)
      gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(pattern).c_str());
    gtk_file_chooser_add_filter(as_chooser, gtk_filter);
  }
  DialogChoice choice = std::optional<std::filesystem::path>{};
  if (chooser.run()) {
    if (gchar* file_name = gtk_file_chooser_get_filename(as_chooser)) {
      choice = std::optional<std::filesystem::path>(std::filesystem::path(file_name));
      g_free(file_name);
    }
  }
  chooser.close();
  return choice;
}

// Lives on the stack of the thread waiting in show(), which keeps it and the borrowed request
// valid until the promise is fulfilled.
struct PendingDialog {
  const DialogRequest* request;
  std::promise<DialogChoice> done;
};

gboolean run_chooser_on_main_loop(gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Setting the value wakes the waiting thread, whose frame holds `pending`, so nothing may touch
  // it afterwards.
  pending->done.set_value(run_chooser(*pending->request));
  return G_SOURCE_REMOVE;
}

DialogChoice show(const DialogRequest& request) {
  GMainContext* context = g_main_context_default();
  const bool loop_runs_elsewhere = gtk_main_level() > 0 && !g_main_context_is_owner(context);
  if (loop_runs_elsewhere) {
    // GTK belongs to the thread that runs the main loop.
    PendingDialog pending{&request, {}};
    auto closed = pending.done.get_future();
    g_main_context_invoke(context, run_chooser_on_main_loop, &pending);
    return closed.get();
  }
  if (!gtk::start_toolkit())
    return std::unexpected(std::string("no display to show the dialog on"));
  return run_chooser(request);
}

}  // namespace

DialogChoice choose_file(const std::string& title, const std::vector<FileFilter>& filters,
                         const std::optional<std::filesystem::path>& start_folder) {
  return show({GTK_FILE_CHOOSER_ACTION_OPEN, title, filters, start_folder});
}

DialogChoice choose_folder(const std::string& title,
                           const std::optional<std::filesystem::path>& start_folder) {
  // With no filters, the loop in run_chooser adds none.
  return show({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, {}, start_folder});
}

}  // namespace velmoria::platform
