// The page's origin in the GTK shell: the launcher's own URI scheme and host.
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform::gtk {

// The embedded assets answer every request on "velmoria://localhost/"; the
// scheme is the launcher's own, so no request on it reaches a server.
inline constexpr std::string_view page_scheme = "velmoria";
inline constexpr std::string_view page_host = "localhost";

// "<scheme>://<host>", with no trailing slash.
inline std::string page_origin() {
  return std::string(page_scheme) + "://" + std::string(page_host);
}

}  // namespace velmoria::platform::gtk
