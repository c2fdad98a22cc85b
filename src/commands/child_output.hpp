#pragma once

#include <expected>
#include <string>

#include "platform/process.hpp"

namespace velmoria::commands {

// Runs a helper program to its end and returns its standard output; standard
// error is read alongside on a guarded thread of that name, so a chatty child
// cannot block on a full pipe. The error is why the child could not start; its
// exit status is not looked at. The request must pipe both output streams.
std::expected<std::string, std::string> run_for_output(const platform::SpawnRequest& request,
                                                       std::string stderr_thread_name);

}  // namespace velmoria::commands
