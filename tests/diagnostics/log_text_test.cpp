// Also built into the Windows test program and run under Wine.
// A log record's text: controls written visibly, long messages cut.
#include "diagnostics/log_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmoria::diagnostics {
namespace {

using namespace std::string_literals;

TEST(LogText, ControlsAndTextMovingCharactersAreWrittenVisibly) {
  const struct {
    std::string message;
    std::string page;    // line feeds escaped
    std::string native;  // line feeds kept
  } cases[] = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"one\ntwo", "one\\ntwo", "one\ntwo"},
      {"one\r\n[2026-01-01 00:00:00.000] [NATIVE] forged",
       "one\\r\\n[2026-01-01 00:00:00.000] [NATIVE] forged",
       "one\\r\n[2026-01-01 00:00:00.000] [NATIVE] forged"},
      {"\n\n", "\\n\\n", "\n\n"},
      {"done\rrewritten", "done\\rrewritten", "done\\rrewritten"},
      // Tab stays; a backslash is written as it is.
      {"tab\tand \\n as typed", "tab\tand \\n as typed", "tab\tand \\n as typed"},
      {"C:\\Games\\x1b", "C:\\Games\\x1b", "C:\\Games\\x1b"},
      // C0 controls and DEL.
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"a\0b"s, "a\\x00b", "a\\x00b"},
      {"abc\b\b\bxyz", "abc\\x08\\x08\\x08xyz", "abc\\x08\\x08\\x08xyz"},
      {"\x01\x0b\x0c\x1f\x7f", "\\x01\\x0b\\x0c\\x1f\\x7f", "\\x01\\x0b\\x0c\\x1f\\x7f"},
      // C1 controls, NEL and CSI among them.
      {"\u0080|\u0085|\u009b[2J|\u009f", "\\u0080|\\u0085|\\u009b[2J|\\u009f",
       "\\u0080|\\u0085|\\u009b[2J|\\u009f"},
      // Line and paragraph separators.
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c", "a\\u2028b\\u2029c"},
      // Bidirectional controls.
      {"\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e",
       "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\u200e\u200f\u061c", "\\u200e\\u200f\\u061c", "\\u200e\\u200f\\u061c"},
      {"file\u202egnp.exe", "file\\u202egnp.exe", "file\\u202egnp.exe"},
      // Their neighbours and ordinary text outside ASCII stay.
      {"\u00a0\u00e9\u2027\u202f\u2065\u206a\u200d\u061b\u4e2d\U0001f600",
       "\u00a0\u00e9\u2027\u202f\u2065\u206a\u200d\u061b\u4e2d\U0001f600",
       "\u00a0\u00e9\u2027\u202f\u2065\u206a\u200d\u061b\u4e2d\U0001f600"},
      // Bytes that are not well-formed UTF-8, each on its own.
      {"raw\x9b[2J", "raw\\x9b[2J", "raw\\x9b[2J"},
      {"\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80", "\\xc0\\xaf|\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80",
       "\\xc0\\xaf|\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80"},
      {"cut \xe2\x80", "cut \\xe2\\x80", "cut \\xe2\\x80"},
      {"\xe2\x80\xae", "\\u202e", "\\u202e"},
      {"\xe2\x80x", "\\xe2\\x80x", "\\xe2\\x80x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(log_text(c.message, LineFeeds::escaped), c.page);
    EXPECT_EQ(log_text(c.message, LineFeeds::kept), c.native);
  }
}

TEST(LogText, ARecordEndsAtTheLimitWithWhatWasLeftOut) {
  const struct {
    std::string message;
    std::size_t limit;
    std::string written;
  } cases[] = {
      {"0123456789", 10, "0123456789"},
      {"0123456789A", 10, "0123456789 [1 byte left out]"},
      {"0123456789AB", 10, "0123456789 [2 bytes left out]"},
      // Never inside a UTF-8 sequence or an escape.
      {"012345678\u20ac", 10, "012345678 [3 bytes left out]"},
      {"01234567\u20ac", 10, "01234567 [3 bytes left out]"},
      {"0123456\u20ac", 10, "0123456\u20ac"},
      {"01234567\x1b", 10, "01234567 [1 byte left out]"},
      {"012345\x1b", 10, "012345\\x1b"},
      {"01234\u202e--", 10, "01234 [5 bytes left out]"},
      {"0123\u202e--", 10, "0123\\u202e [2 bytes left out]"},
      {"01234\n", 6, "01234\n"},
      {"", 0, ""},
      {"a", 0, " [1 byte left out]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(log_text(c.message, LineFeeds::kept, c.limit), c.written);
  }

  // The limit counts written bytes: an escape takes more room than its byte.
  std::string escapes;
  for (int i = 0; i < 4096 / 4; ++i)
    escapes += "\\x1b";
  EXPECT_EQ(log_text(std::string(2000, '\x1b'), LineFeeds::escaped),
            escapes + " [976 bytes left out]");

  const std::string huge(50u * 1024 * 1024, 'x');
  EXPECT_EQ(log_text(huge, LineFeeds::escaped),
            std::string(4096, 'x') + " [52424704 bytes left out]");
}

}  // namespace
}  // namespace velmoria::diagnostics
