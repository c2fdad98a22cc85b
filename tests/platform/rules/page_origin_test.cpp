// Also built into the Windows test program and run under Wine.
// Which URLs are the launcher's own page.
#include "platform/rules/page_origin.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

TEST(PageOrigin, OnlyTheLaunchersOwnSchemeAndHostAreThePage) {
  const struct {
    const char* url;
    bool own;
  } cases[] = {
      {"velmoria://localhost/index.html", true},
      {"velmoria://localhost/", true},
      {"velmoria://localhost/assets/index-BLo46hFx.js?x=1#top", true},
      {"velmoria://localhost", false},  // no path: not what the shell loads
      {"velmoria://localhost.evil/index.html", false},
      {"velmoria://localhost@evil/index.html", false},
      {"velmoria://user@localhost/index.html", false},
      {"velmoria://localhost:8080/index.html", false},
      {"velmoria://LOCALHOST/index.html", false},
      {"VELMORIA://localhost/index.html", false},
      {"velmoria:/localhost/index.html", false},
      {"velmoria:localhost/index.html", false},
      {"velmorias://localhost/index.html", false},
      {"xvelmoria://localhost/index.html", false},
      {" velmoria://localhost/index.html", false},
      {"http://localhost/index.html", false},
      {"https://velmoria.example/velmoria://localhost/", false},
      {"file:///tmp/index.html", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"blob:velmoria://localhost/0b8d2a4e-5a42-4d7b-9a2a-0c6f5c0a9a11", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_page_origin_url(c.url, "velmoria", "localhost"), c.own);
  }
}

TEST(PageOrigin, AnEmptySchemeOrHostMatchesNothing) {
  EXPECT_FALSE(is_page_origin_url("://localhost/", "", "localhost"));
  EXPECT_FALSE(is_page_origin_url("velmoria:///", "velmoria", ""));
}

}  // namespace
}  // namespace velmoria::platform
