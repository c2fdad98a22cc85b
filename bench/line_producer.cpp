// Writes a fixed mix of lines to both standard streams, the way a chatty build
// does: mostly short lines, some long ones, now and then one longer than the
// runner's read buffer. Ignores its arguments, so it can stand in for PowerShell.
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t line_count = 200'000;

std::size_t line_length(std::size_t index) {
  if (index % 5000 == 0)
    return 12'000;  // longer than one read
  if (index % 100 == 0)
    return 600;
  return 10 + (index * 37) % 110;
}

}  // namespace

int main() {
  static char out_buffer[1 << 16];
  static char err_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);

  std::string line;
  for (std::size_t index = 0; index < line_count; ++index) {
    line.assign(line_length(index), static_cast<char>('a' + index % 26));
    line.push_back('\n');
    // Runs of lines on one stream, then the other, as compiler output comes.
    std::FILE* stream = (index / 7) % 3 == 2 ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return 0;
}
