// The relaunch counter that bounds a chain of launchers relaunched after failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmoria::shell {

// How many relaunches the chain of launcher processes leading to this one has
// made. Set for the child at every relaunch, never cleared, so a chain that
// keeps failing stops at the limit.
inline constexpr std::string_view relaunch_variable = "VELMORIA_RELAUNCH";
inline constexpr std::uint32_t relaunch_limit = 2;

// The counter held by the variable's value: an unsigned 32-bit decimal number,
// an optional leading "+" allowed. Absent or anything else counts as 0, so a
// damaged value leads to a relaunch rather than to giving up.
std::uint32_t relaunch_count(std::optional<std::string_view> value);

}  // namespace velmoria::shell
