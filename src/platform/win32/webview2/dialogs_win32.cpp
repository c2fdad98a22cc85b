// Shows the page's alerts and confirmations as boxes, answered after the handler returns.
#include "platform/win32/webview2/dialogs_win32.hpp"

#include <utility>

#include "platform/win32/webview2/main_thread_win32.hpp"

namespace velmoria::platform::win32::webview2 {

ScriptDialogs::ScriptDialogs(std::shared_ptr<ShellState> state, std::string caption,
                             decltype(WebView2Runtime::page_dialog) dialog)
    : state_(std::move(state)), caption_(std::move(caption)), dialog_(std::move(dialog)) {}

void ScriptDialogs::attach(ICoreWebView2* view) {
  EventRegistrationToken token{};
  view->add_ScriptDialogOpening(
      on_event<ICoreWebView2ScriptDialogOpeningEventHandler>([this](auto* args) {
        on_script_dialog(args);
      }).get(),
      &token);
}

// Captioned with the product's name and modal to the window; answered later,
// so the handler returns to the web view at once. A prompt, which a box
// cannot ask, answers null; leaving the page is always allowed.
void ScriptDialogs::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
  if (FAILED(args->get_Kind(&kind)))
    return;
  if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
    args->Accept();
    return;
  }
  if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT &&
      kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM)
    return;
  LPWSTR message = nullptr;
  const std::string text =
      SUCCEEDED(args->get_Message(&message)) ? narrow(take_co_text(message)) : std::string();
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral)
    return;
  const bool confirm = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
  const auto kept = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>(args);
  post_to_main(state_, [state = state_, dialog = dialog_, caption = caption_, text, confirm, kept,
                        deferral] {
    const bool chosen = dialog && dialog(state->window.load(), caption, text, confirm);
    if (confirm && chosen)
      kept->Accept();
    deferral->Complete();
  });
}

}  // namespace velmoria::platform::win32::webview2
