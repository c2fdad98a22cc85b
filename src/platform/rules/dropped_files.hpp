// Which dropped items name files on this machine: the rule both shells apply to a drop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmoria::platform {

// The local path a dropped `file:` URI names, its escapes decoded:
// "file:///p", "file://localhost/p" (any letter case) and "file:/p". Nothing
// for any other URI: another scheme, a file on another host
// ("file://otherhost/p" is not the local "/p"), a fragment, a malformed
// escape, or an escaped NUL or "/" (which no path component can hold).
std::optional<std::string> local_path_from_file_uri(std::string_view uri);

}  // namespace velmoria::platform
