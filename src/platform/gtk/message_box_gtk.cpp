// The Linux stand-in for the Windows message boxes (MessageBox with MB_ICONERROR,
// or MB_ICONWARNING | MB_TOPMOST, and a single OK button): a GTK message dialog,
// the launcher window's own when there is one (transient for it, centred on
// it), and no larger than the screen's work area.
#include <gtk/gtk.h>

#include <cstdio>
#include <future>

#include "platform/gtk/main_window.hpp"
#include "platform/gtk/toolkit_start.hpp"
#include "platform/message_box.hpp"
#include "platform/native_texts.hpp"

namespace velmoria::platform {
namespace {

struct BoxRequest {
  GtkMessageType type;
  std::string caption;
  std::string text;
  std::promise<void> done;
};

void run_dialog(GtkMessageType type, const std::string& caption, const std::string& text) {
  // The body is handed over as bytes; a NUL inside shows an empty body.
  const std::string body = text.find('\0') == std::string::npos ? text : std::string();
  // Our own button labels in the UI language: the toolkit's translations need
  // the system's locale data, which a desktop in another language may lack.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", body.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), native_text("button.ok").c_str(), GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Enter answers OK wherever the focus is (the text may scroll, and take it).
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk::fit_to_main_window(GTK_WINDOW(dialog));
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

gboolean run_dialog_on_main_loop(gpointer data) {
  auto* request = static_cast<BoxRequest*>(data);
  run_dialog(request->type, request->caption, request->text);
  request->done.set_value();
  return G_SOURCE_REMOVE;
}

void show_box(GtkMessageType type, const std::string& caption, const std::string& text) {
  GMainContext* context = g_main_context_default();
  const bool loop_runs_elsewhere = gtk_main_level() > 0 && !g_main_context_is_owner(context);
  if (loop_runs_elsewhere) {
    // GTK belongs to the thread that runs the main loop: ask it to show the box
    // and wait until the user has closed it.
    BoxRequest request{type, caption, text, {}};
    auto closed = request.done.get_future();
    g_main_context_invoke(context, run_dialog_on_main_loop, &request);
    closed.wait();
    return;
  }
  if (!gtk::start_toolkit()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return;
  }
  run_dialog(type, caption, text);
}

}  // namespace

bool ask_yes_no(const std::string& caption, const std::string& text) {
  if (gtk_main_level() == 0 && !gtk::start_toolkit())
    return false;
  const std::string body = text.find('\0') == std::string::npos ? text : std::string();
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", body.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), native_text("button.no").c_str(), GTK_RESPONSE_NO,
                         native_text("button.yes").c_str(), GTK_RESPONSE_YES, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer == GTK_RESPONSE_YES;
}

void show_error_box(const std::string& caption, const std::string& text) {
  show_box(GTK_MESSAGE_ERROR, caption, text);
}

void show_warning_box(const std::string& caption, const std::string& text) {
  show_box(GTK_MESSAGE_WARNING, caption, text);
}

}  // namespace velmoria::platform
