// Also built into the Windows test program and run under Wine.
// The texts for the Windows shell's failure codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/shell_open.hpp"

namespace velmoria::platform {
namespace {

// The result codes of ShellExecuteW are turned into readable text; values above 32 mean success
// there and do not appear. Codes with a known cause get a sentence of their own, and the others
// fall back to a text that carries the number.
TEST(ShellOpenFailureText, NamesTheShellsCauseOrItsCode) {
  // The rows for 1, 4 and 25 lie in gaps between named codes, so a lookup that rounded to a
  // neighbour or tested ranges would fail.
  const struct {
    std::intptr_t result;
    const char* text;
  } cases[] = {
      {0, "the system is out of memory or resources"},
      {2, "the specified file was not found"},
      {3, "the specified path was not found"},
      {5, "the operating system denied access to the specified file"},
      {8, "there was not enough memory to complete the operation"},
      {11, "the executable file is invalid"},
      {26, "a sharing violation occurred"},
      {27, "the file name association is incomplete or invalid"},
      {28, "the DDE transaction timed out"},
      {29, "the DDE transaction failed"},
      {31, "no application is associated with the installer"},
      {32, "the specified DLL was not found"},
      {1, "ShellExecuteW failed with code 1"},
      {4, "ShellExecuteW failed with code 4"},
      {25, "ShellExecuteW failed with code 25"},
  };
  for (const auto& [result, text] : cases)
    EXPECT_EQ(shell_open_failure_text(result), text) << result;
}

}  // namespace
}  // namespace velmoria::platform
