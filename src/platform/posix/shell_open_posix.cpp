// Handing over to another program on POSIX systems: a child left running.
#include "platform/process.hpp"
#include "platform/rules/expected_chain.hpp"
#include "platform/shell_open.hpp"

namespace velmoria::platform {

std::expected<void, std::string> start_handed_over_program(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::string_view) {
  SpawnRequest request;
  request.program = program;
  request.arguments = arguments;
  // The new program runs on after we end; it is not waited for, so its child
  // handle is simply dropped.
  return spawn(request) | transform([](const Child&) {});
}

}  // namespace velmoria::platform
