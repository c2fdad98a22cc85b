// Also built into the Windows test program and run under Wine.
// Base64 text against RFC 4648's test vectors and bytes of every value.
#include "platform/rules/base64.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmoria::platform {
namespace {

TEST(Base64, MatchesTheStandardsVectorsAndPadsEveryLength) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xe3\x81\xae", "44Gu"},  // a Japanese letter's UTF-8
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(base64_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace velmoria::platform
