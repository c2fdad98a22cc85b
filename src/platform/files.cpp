#include "platform/files.hpp"

namespace velmoria::platform {

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view content, bool executable) {
  auto file = NewFile::create(path, executable);
  if (!file)
    return std::unexpected(file.error());
  if (auto written = file->write(content); !written)
    return written;
  return file->close();
}

}  // namespace velmoria::platform
