// The page transport on WebKitGTK: the message handler, its script world and the relay.
#pragma once

#include <string_view>

namespace velmoria::shell {

// The name of the script message handler the relay posts page calls to.
inline constexpr std::string_view page_message_handler = "velmoria";

// The script world of its own in which the message handler and the relay live:
// scripts of the page's world, and of any frame, cannot reach the handler.
inline constexpr std::string_view page_bridge_world = "velmoria-bridge";

// Injected at document start into the launcher's own top document, in the
// page's world: window.__velmoria. docs/BRIDGE.md is its contract.
extern const std::string_view page_transport_script;

// Injected beside it into the bridge world: passes the page's calls to the
// message handler and its answers back.
extern const std::string_view page_bridge_relay_script;

}  // namespace velmoria::shell
