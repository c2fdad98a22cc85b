#include "commands/child_output.hpp"

#include <thread>

#include "diagnostics/panic.hpp"

namespace velmoria::commands {

std::expected<std::string, std::string> run_for_output(const platform::SpawnRequest& request,
                                                       std::string stderr_thread_name) {
  auto child = platform::spawn(request);
  if (!child)
    return std::unexpected(child.error());
  std::thread drain_errors = diagnostics::start_guarded_thread(
      std::move(stderr_thread_name), [pipe = std::move(child->stderr_pipe)]() mutable {
        if (pipe)
          (void)pipe->read_to_end();
      });
  std::string output;
  if (child->stdout_pipe)
    output = child->stdout_pipe->read_to_end().value_or(std::string());
  drain_errors.join();
  (void)child->wait();
  return output;
}

}  // namespace velmoria::commands
