// On Windows the updater's libraries are part of the executable: nothing to load.
#include "platform/on_demand_library.hpp"

namespace velmoria::platform {

// The Windows executable carries these libraries itself (or uses WinHTTP).
std::expected<void, std::string> load_on_demand(OnDemandLibrary) {
  return {};
}

}  // namespace velmoria::platform
