// Hands the web view's accelerator keys to the launcher, which may take them.
#include "platform/win32/webview2/keys_win32.hpp"

namespace velmoria::platform::win32::webview2 {

// Subscribes to the controller's accelerator keys and marks a key handled only when `on_key`
// returns true for it. The handler holds a plain `this`, so this object must outlive the
// controller's events.
void KeyForwarding::attach(ICoreWebView2Controller* controller) {
  EventRegistrationToken token{};
  controller->add_AcceleratorKeyPressed(
      on_event<ICoreWebView2AcceleratorKeyPressedEventHandler>([this](auto* args) {
        on_accelerator_key(args);
      }).get(),
      &token);
}

void KeyForwarding::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT key = 0;
  // Without both the kind and the key code nothing is reported, and the key stays unhandled.
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
    return;
  if (web_view_.on_key && web_view_.on_key({static_cast<KeyEventKind>(kind), key}))
    args->put_Handled(TRUE);
}

}  // namespace velmoria::platform::win32::webview2
