// The real hand-over: the new launcher started through the system's own way to
// hand over (apart from the hand-over's texts, which the fuzz build takes alone).
#include "diagnostics/process_effects.hpp"
#include "platform/shell_open.hpp"
#include "update/hand_over.hpp"

namespace velmoria::update {

HandOverEffects system_hand_over_effects() {
  auto effects = diagnostics::with_system_process_effects<HandOverEffects>();
  effects.start =
      [](const std::filesystem::path& program,
         const std::vector<std::string>& arguments) -> std::expected<void, std::string> {
    // The shell takes the arguments as one parameter text: the fixed switches
    // as they are, the forwarded ones quoted.
    const std::span<const std::string> all(arguments);
    const bool forward = all.size() >= 4 && all[2] == "/R" && all[3] == "/ARGS";
    return platform::start_handed_over_program(
        program, arguments,
        hand_over_parameter_text(forward ? all.subspan(4) : all.subspan(0, 0), forward));
  };
  return effects;
}

}  // namespace velmoria::update
