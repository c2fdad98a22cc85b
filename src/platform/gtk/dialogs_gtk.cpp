// Shows the page's alerts and confirmations as message dialogs, answered asynchronously.
#include "platform/gtk/dialogs_gtk.hpp"

#include <utility>

#include "platform/gtk/main_window.hpp"
#include "platform/native_texts.hpp"

namespace velmoria::platform::gtk {

ScriptDialogs::ScriptDialogs(std::shared_ptr<ShellState> state, std::string caption)
    : state_(std::move(state)), caption_(std::move(caption)) {}

void ScriptDialogs::attach(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

// Captioned with the product's name, modal to the window, the text as plain
// text, Enter for OK and Escape for Cancel. Answered asynchronously: WebKit
// holds the page's script until the dialog is closed, and the window keeps
// drawing.
gboolean ScriptDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                         gpointer data) {
  auto* self = static_cast<ScriptDialogs*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
    return FALSE;  // prompts and leave-page questions keep WebKit's own
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(
      self->state_->window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  // The buttons in the UI language, as the launcher's other boxes have them.
  if (confirm) {
    gtk_dialog_add_button(GTK_DIALOG(box), native_text("button.cancel").c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(box), native_text("button.ok").c_str(), GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(box), self->caption_.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  fit_to_main_window(GTK_WINDOW(box));
  webkit_script_dialog_ref(dialog);
  g_signal_connect(box, "response", G_CALLBACK(on_script_dialog_response), dialog);
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

void ScriptDialogs::on_script_dialog_response(GtkDialog* box, gint response, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace velmoria::platform::gtk
