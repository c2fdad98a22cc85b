// Also built into the Windows test program and run under Wine.
// The texts of exit statuses and system errors.
#include "platform/exit_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

TEST(ExitStatus, RendersCodesAndSignals) {
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0)), "exit code: 0");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(1)), "exit code: 1");
  // The two sides of the switch in notation: 0x7fffffff is still decimal, while 0x80000000, with
  // the top bit set, is hexadecimal.
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0x7fffffff)), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0xc0000005)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0x80000000)), "exit code: 0x80000000");
#ifdef _WIN32
  // Windows has no signals, so none has a name.
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(9)), "signal: 9");
#else
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(9)), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(11)), "signal: 11 (SIGSEGV)");
#endif
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(200)), "signal: 200");  // no name
}

TEST(OsError, AppendsTheCodeInDecimal) {
  EXPECT_EQ(format_os_error("Access is denied.", 5), "Access is denied. (os error 5)");
#ifdef _WIN32
  // The system's own message, whose wording differs between Windows and Wine.
  for (const int code : {2, 5, 32}) {
    const std::string text = os_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    // The length check requires a message before the code, and the message may not start with a
    // space.
    EXPECT_TRUE(text.ends_with(tail) && text.size() > tail.size() && text.front() != ' ') << text;
  }
#else
  // These numbers are ENOENT and ETXTBSY on Linux, and the wording is the C library's.
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(26), "Text file busy (os error 26)");
#endif
}

}  // namespace
}  // namespace velmoria::platform
