// libcurl and libzip loaded on first use where the system links them (posix/shared_library).
#pragma once

#include <expected>
#include <string>

namespace velmoria::platform {

// Libraries that only the updater needs. Where the system links shared
// libraries (Linux), they are loaded the first time an update check or an
// unpack needs them instead of at process start, where loading and binding
// them and their dependencies would delay the window; on Windows they are part
// of the executable and nothing is loaded.
enum class OnDemandLibrary {
  https,     // the HTTPS transport (libcurl)
  archives,  // ZIP archives (libzip)
};

// Loads the library once; later calls return the first call's result. The
// error names the library and says why the system could not load it.
std::expected<void, std::string> load_on_demand(OnDemandLibrary library);

}  // namespace velmoria::platform
