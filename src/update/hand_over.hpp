// The hand-over to a downloaded launcher: its arguments and parameter text.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/process_effects.hpp"

namespace velmoria::update {

// The arguments the new launcher is started with: "/P" (passive), "/UPDATE",
// then, when the old launcher's arguments are forwarded, "/R", "/ARGS" and
// those arguments (its program path left out).
std::vector<std::string> hand_over_arguments(std::span<const std::string> forwarded, bool forward);

// One forwarded argument in the parameter text: quoted when it is empty or
// holds a blank, a tab or a "/"; quotation marks, and the backslashes before
// them or before the closing quote, escaped as Windows programs read them back.
std::string quote_hand_over_argument(std::string_view argument);

// What the Windows hand-over passes as its parameter text: the same arguments
// as hand_over_arguments joined by single blanks, the forwarded ones quoted.
std::string hand_over_parameter_text(std::span<const std::string> forwarded, bool forward);

// The hand-over's effects: the start below and, of the process effects, the exit.
struct HandOverEffects : diagnostics::ProcessEffects {
  // Starts the program with the arguments and no working folder of its own,
  // so it inherits ours; does not wait for it.
  std::function<std::expected<void, std::string>(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments)>
      start;
};

// Starting the program directly on Linux, through the shell (ShellExecuteW) on
// Windows, with the real process effects.
HandOverEffects system_hand_over_effects();

// Starts the new launcher and ends this process with 0. Returns an error when
// it could not be started; returns at all only then, or in tests.
std::expected<void, std::string> hand_over(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments,
                                           const HandOverEffects& effects);

}  // namespace velmoria::update
