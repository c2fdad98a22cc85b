// The rule for "our own page" that both web views apply to every URL they report.
#pragma once

#include <string_view>

namespace velmoria::platform {

// Whether `url` is a document of the launcher's own page: it begins with
// "<scheme>://<host>/" exactly, as the web view reports URLs (lower-case
// scheme and host, no user, no port). Anything else, including the same host
// with a port, a user part or a longer host name, is foreign content.
bool is_page_origin_url(std::string_view url, std::string_view scheme, std::string_view host);

}  // namespace velmoria::platform
