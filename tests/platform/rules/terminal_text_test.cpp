// Also built into the Windows test program and run under Wine.
// Terminal control sequences taken out of a child's output.
#include "platform/rules/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmoria::platform {
namespace {

using namespace std::string_literals;

// A child's raw output goes through plain_terminal_text, and what comes back must be the text a
// reader would have seen. The first table covers escape sequences and control characters, the
// second carriage returns that redraw a line. Sequences that are cut off or never end are dropped
// up to the end of the input, and markup is left alone, so escaping it remains the caller's task.
TEST(TerminalText, RemovesEscapeAndControlSequences) {
  // Some literals are split because a hex escape takes in every hex digit after it: \x07 followed
  // directly by "after" would swallow the a. The C1 controls appear in their two-byte UTF-8 form,
  // and the row with a NUL needs the s suffix to keep its full length.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "plain text"},
      {"\x1b[31;1mWrite-Error: \x1b[31;1mcannot read the disc\x1b[0m",
       "Write-Error: cannot read the disc"},
      {"\x1b[38;5;208morange\x1b[39m \x1b[48;2;10;20;30mdeep\x1b[49m", "orange deep"},
      {"\x1b[2K\x1b[1Gcleared", "cleared"},                  // other CSI
      {"\x1b[?25lhidden cursor\x1b[?25h", "hidden cursor"},  // private CSI
      {"\x1b]0;window title\x07"
       "after",
       "after"},                                                    // OSC ended by BEL
      {"\x1b]8;;https://x.test/\x1b\\link\x1b]8;;\x1b\\", "link"},  // OSC 8 hyperlink
      {"\x1bPqdevice\x1b\\text", "text"},                           // DCS
      {"\x1b(Bcharset\x1b=keypad\x1b"
       "7saved",
       "charsetkeypadsaved"},
      {"\xc2\x9b"
       "31mC1 CSI\xc2\x9b"
       "0m",
       "C1 CSI"},
      {"\xc2\x9d"
       "0;title\xc2\x9c"
       "C1 OSC",
       "C1 OSC"},
      {"a\xc2\x85"
       "b",
       "ab"},  // NEL
      {"bell\x07 nul\x00 bs\x08 del\x7f"
       "end"s,
       "bell nul bs delend"},
      {"tab\tkept", "tab\tkept"},
      {"text cut \x1b[31", "text cut "},  // cut-off CSI
      {"lone escape\x1b", "lone escape"},
      {"\x1b]0;never ended", ""},
      {"<b>markup</b> &amp; stays", "<b>markup</b> &amp; stays"},
      {"grüße ✓ \xc3\xa9", "grüße ✓ \xc3\xa9"},
  };
  for (const auto& [raw, plain] : cases) {
    EXPECT_EQ(plain_terminal_text(raw), plain) << raw;
  }
}

TEST(TerminalText, KeepsTheLastStateOfARedrawnLine) {
  // A carriage return discards the line so far instead of overwriting it column by column, so
  // "short" keeps no tail of the longer text. It reaches back only to the last newline, and
  // directly before a newline it is just part of the line ending.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"10%\r20%\r100%", "100%"},
      {"10%\r20%\r100%\r", "100%"},  // a final CR redraws nothing
      {"line one\r\nline two\r\n", "line one\nline two\n"},
      {"first\nprog 1\rprog 2\nlast", "first\nprog 2\nlast"},
      {"\x1b[32m50%\x1b[0m\r\x1b[32m99%\x1b[0m", "99%"},
      {"long progress line\rshort", "short"},
  };
  for (const auto& [raw, plain] : cases) {
    EXPECT_EQ(plain_terminal_text(raw), plain) << raw;
  }
}

}  // namespace
}  // namespace velmoria::platform
