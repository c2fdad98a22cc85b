// The page's origin in the WebView2 shell: a name the shell answers itself.
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform::win32::webview2 {

// The embedded assets answer every request on it (WebResourceRequested). A
// name under the reserved ".example" domain, so a request the shell did not
// answer reaches no server.
inline constexpr std::string_view page_scheme = "https";
inline constexpr std::string_view page_host = "velmoria.example";

// "<scheme>://<host>", with no trailing slash.
inline std::string page_origin() {
  return std::string(page_scheme) + "://" + std::string(page_host);
}

}  // namespace velmoria::platform::win32::webview2
