// Also built into the Windows test program and run under Wine.
// The drop rules as tables: file URIs of this machine and of other hosts, and UNC paths.
#include "platform/rules/dropped_files.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(DroppedFiles, OnlyFileUrisOfThisMachineBecomeLocalPaths) {
  const struct {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/ada/My%20Game%20%231.iso", "/home/ada/My Game #1.iso"},
      {"file:///home/ada/caf%C3%A9.iso", "/home/ada/caf\xc3\xa9.iso"},
      {"file://localhost/etc/hosts", "/etc/hosts"},
      {"file://LocalHost/etc/hosts", "/etc/hosts"},
      {"FILE:///etc/hosts", "/etc/hosts"},
      {"file:/etc/hosts", "/etc/hosts"},
      {"file:///dir/a?b", "/dir/a?b"},  // a question mark is a file name's
      {"file:///", "/"},
      // Files on another host are not this machine's files of the same path.
      {"file://otherhost/etc/passwd", std::nullopt},
      {"file://localhost.evil/etc/passwd", std::nullopt},
      {"file://user@localhost/etc/passwd", std::nullopt},
      {"file://localhost:80/etc/passwd", std::nullopt},
      {"file://127.0.0.1/etc/passwd", std::nullopt},
      {"file://%6Cocalhost/etc/passwd", std::nullopt},
      {"file://otherhost", std::nullopt},
      {"file://", std::nullopt},
      // Not a file, or not a path.
      {"https://example.com/a.iso", std::nullopt},
      {"files:///etc/hosts", std::nullopt},
      {" file:///etc/hosts", std::nullopt},
      {"file:etc/hosts", std::nullopt},
      {"file:", std::nullopt},
      {"", std::nullopt},
      {"file:///a.iso#part", std::nullopt},
      // Escapes that are malformed or name what no path component holds.
      {"file:///a%2", std::nullopt},
      {"file:///a%", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///etc%2Fpasswd", std::nullopt},
      {"file:///etc/passwd%00.iso", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(local_path_from_file_uri(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace velmoria::platform
