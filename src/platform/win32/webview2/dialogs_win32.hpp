// The page's alert and confirm as the launcher's own Win32 boxes.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/webview2/shell_state_win32.hpp"
#include "platform/win32/webview2/webview2_runtime.hpp"

namespace velmoria::platform::win32::webview2 {

class ScriptDialogs {
 public:
  // Captioned `caption`, shown through `dialog`, modal to the state's window.
  ScriptDialogs(std::shared_ptr<ShellState> state, std::string caption,
                decltype(WebView2Runtime::page_dialog) dialog);
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  void attach(ICoreWebView2* view);

 private:
  void on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);

  std::shared_ptr<ShellState> state_;
  std::string caption_;
  decltype(WebView2Runtime::page_dialog) dialog_;
};

}  // namespace velmoria::platform::win32::webview2
