// The page's alert and confirm as the launcher's own GTK dialogs.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/shell_state_gtk.hpp"

namespace velmoria::platform::gtk {

class ScriptDialogs {
 public:
  // Captioned `caption`, modal to the state's window.
  ScriptDialogs(std::shared_ptr<ShellState> state, std::string caption);
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  void attach(WebKitWebView* view);

 private:
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  static void on_script_dialog_response(GtkDialog* box, gint response, gpointer data);

  std::shared_ptr<ShellState> state_;
  std::string caption_;
};

}  // namespace velmoria::platform::gtk
