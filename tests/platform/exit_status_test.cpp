#include "platform/exit_status.hpp"

#include <gtest/gtest.h>

#include "platform/os_error.hpp"

namespace velmoria::platform {
namespace {

TEST(ExitStatus, RendersCodesAndSignals) {
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0)), "exit code: 0");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(1)), "exit code: 1");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0x7fffffff)), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0xc0000005)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(ExitStatus::exited(0x80000000)), "exit code: 0x80000000");
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(9)), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(11)), "signal: 11 (SIGSEGV)");
  EXPECT_EQ(exit_status_text(ExitStatus::signaled(200)), "signal: 200");  // no name
}

TEST(OsError, AppendsTheCodeInDecimal) {
  EXPECT_EQ(format_os_error("Access is denied.", 5), "Access is denied. (os error 5)");
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(26), "Text file busy (os error 26)");
}

}  // namespace
}  // namespace velmoria::platform
