#pragma once

#include <string_view>

namespace velmoria::shell {

// The name of the script message handler the transport posts page calls to.
inline constexpr std::string_view page_message_handler = "velmoria";

// Injected at document start in every page load; docs/BRIDGE.md is its contract.
extern const std::string_view page_transport_script;

}  // namespace velmoria::shell
