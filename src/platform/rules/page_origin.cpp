// The check that a URL is a document of the launcher's own page.
#include "platform/rules/page_origin.hpp"

namespace velmoria::platform {

bool is_page_origin_url(std::string_view url, std::string_view scheme, std::string_view host) {
  if (scheme.empty() || host.empty())
    return false;
  // Compared piece by piece so that no separator inside `scheme` or `host` can
  // stretch the prefix.
  if (!url.starts_with(scheme))
    return false;
  url.remove_prefix(scheme.size());
  if (!url.starts_with("://"))
    return false;
  url.remove_prefix(3);
  if (!url.starts_with(host))
    return false;
  url.remove_prefix(host.size());
  return url.starts_with('/');
}

}  // namespace velmoria::platform
