// The portable part of child processes: reading a pipe to its end.
#include "platform/process.hpp"

namespace velmoria::platform {

std::expected<std::string, std::string> PipeReader::read_to_end() {
  std::string all;
  char buffer[8192];
  for (;;) {
    auto count = read(buffer);
    if (!count)
      return std::unexpected(count.error());
    if (*count == 0)
      return all;
    all.append(buffer, *count);
  }
}

}  // namespace velmoria::platform
