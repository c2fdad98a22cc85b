// Also built into the Windows test program and run under Wine.
// Windows command-line quoting by the standard rules.
#include "platform/rules/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace velmoria::platform {
namespace {

struct QuoteCase {
  std::string argument;
  std::string quoted;
};

TEST(WindowsCommandLine, QuotesByTheStandardRules) {
  const std::vector<QuoteCase> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"C:\\no\\blanks\\", "C:\\no\\blanks\\"},  // backslashes alone are literal
      {"trailing \\", "\"trailing \\\\\""},      // doubled before the closing quote
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},  // one backslash before a quote: three
      {"-VSync:$true", "-VSync:$true"},
      {"\"", "\"\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << "argument: " << c.argument;
  }
}

TEST(WindowsCommandLine, JoinsProgramAndArguments) {
  EXPECT_EQ(build_windows_command_line("powershell.exe",
                                       {"-NoProfile", "-File", "C:\\My Games\\run.ps1", ""}),
            "powershell.exe -NoProfile -File \"C:\\My Games\\run.ps1\" \"\"");
}

}  // namespace
}  // namespace velmoria::platform
