// The options the WebView2 environment is created with, without WRL.
#pragma once

#include <string>

#include "platform/win32/webview2/com.hpp"

namespace velmoria::platform::win32::webview2 {

// What the web view environment is created with. The SDK's own options class
// needs WRL, which MinGW-w64 lacks; this is the same object with the base
// interface's four properties.
struct EnvironmentOptionValues {
  std::wstring additional_browser_arguments;
  std::wstring language;
  // The oldest runtime the shell accepts: the one the SDK was made for.
  std::wstring target_compatible_browser_version;
  bool allow_single_sign_on_using_os_primary_account = false;
};

// A new options object with one reference owned by the caller.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values);

}  // namespace velmoria::platform::win32::webview2
