// The `start_game_build` command's body: accept a build and start it on a thread of its own.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/event_sink.hpp"

namespace velmoria::build {

// The body of the `start_game_build` command. Checks that something exists at
// the ISO path (taken as sent, relative to the current folder), settles the
// target folder, and starts the build on a detached thread of its own; success
// means only that the build was accepted, its outcome arrives as events. A
// build whose target folder is being built right now is refused and starts
// nothing; builds into different folders run side by side.
std::expected<void, std::string> start_game_build(std::shared_ptr<platform::EventSink> shell,
                                                  const std::string& iso_path, bool compile_binary);

}  // namespace velmoria::build
