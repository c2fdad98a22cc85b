// Also built into the Windows test program and run under Wine.
// The HTTPS client's portable rule on which addresses count.
#include "platform/https_client.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(HttpsClient, OnlyHttpsAddressesCountAsHttps) {
  const struct {
    const char* url;
    bool https;
  } cases[] = {
      {"https://releases.example/latest.json", true},
      {"HTTPS://releases.example/", true},
      {"hTtPs://x", true},
      {"https://", true},
      {"http://releases.example/", false},
      {"https:/releases.example/", false},
      {" https://releases.example/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_https_address(c.url), c.https) << c.url;
}

}  // namespace
}  // namespace velmoria::platform
