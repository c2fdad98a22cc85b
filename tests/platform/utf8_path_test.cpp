// Also built into the Windows test program and run under Wine.
// Paths and UTF-8 text round trips, whatever the narrow encoding.
#include "platform/utf8_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/rules/utf8.hpp"

namespace velmoria::platform {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Path, TextAndPathRoundTripWhateverTheNarrowEncoding) {
  // On Windows a narrow path reads "/ä/b" in the ANSI code page ("/Ã¤/b").
  for (const char* text : {"/ä/b", "C:/Spiele/Grendo – 日本語/game-data", "relative/ö", "",
                           "/games/\xF0\x9F\x8E\xAE"}) {
    const fs::path path = path_from_utf8(text);
    const std::u8string units = path.u8string();
    EXPECT_EQ(std::string(units.begin(), units.end()), text);
    EXPECT_EQ(path_to_utf8(path), text);
  }
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(path_to_utf8(path_from_utf8("/ä") / path_from_utf8("b")), "/ä" + separator + "b");
}

TEST(Utf8Path, RelativePathsTakeTheSystemsSeparator) {
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  const auto root = path_from_utf8("Spiele \u00dcberpr\u00fcfung");
  const struct {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"scripts/run-usa.ps1", {"scripts", "run-usa.ps1"}},
      {"prototype-usa/out/build/win-amd64-release/grendo.exe",
       {"prototype-usa", "out", "build", "win-amd64-release", "grendo.exe"}},
      {"private//launcher-launch.log/", {"private", "launcher-launch.log"}},
      {"ゲーム/データ", {"ゲーム", "データ"}},
      {"single", {"single"}},
  };
  for (const auto& c : cases) {
    std::string expected = path_to_utf8(root);
    for (const auto& part : c.parts)
      expected += separator + part;
    const auto joined = path_to_utf8(root / path_from_relative_utf8(c.text));
    EXPECT_EQ(joined, expected) << c.text;
    if (separator != "/") {
      EXPECT_EQ(joined.find('/'), std::string::npos) << joined;
    }
  }
  EXPECT_EQ(path_from_relative_utf8(""), fs::path());
}

TEST(Utf8Path, TextOfAPathIsAlwaysWellFormed) {
  // A POSIX name may hold any bytes; its text replaces those that are not UTF-8.
  // (A Windows name is UTF-16, and narrow text is read in the ANSI code page.)
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    EXPECT_EQ(path_to_utf8(fs::path("/a/\xff"
                                    "b")),
              "/a/\xEF\xBF\xBD"
              "b");
  }
  EXPECT_TRUE(is_valid_utf8(path_to_utf8(fs::path("\xC0\xAF/\xED\xA0\x80"))));
}

TEST(Utf8Path, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
  const struct {
    std::u16string units;
    const char* text;
  } cases[] = {
      {u"plain", "plain"},
      {u"\u00E4\u65E5", "\xC3\xA4\xE6\x97\xA5"},
      {u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},  // a surrogate pair
      {std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83C)}, "\xEF\xBF\xBD"},  // a pair cut at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_from_utf16(c.units), std::string(c.text)) << c.text;
  EXPECT_EQ(utf8_from_utf16(std::u16string{u'\0', u'x'}), std::string("\0x", 2));
}

}  // namespace
}  // namespace velmoria::platform
