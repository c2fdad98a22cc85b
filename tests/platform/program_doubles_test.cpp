// The doubles are test equipment, but the launcher's process tests rely on
// what they record, so check that they record faithfully.
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace velmoria::testing {
namespace {

TEST(ProgramDoubles, RecordArgumentsFolderAndEnvironmentThenBehave) {
  ProgramDoubles doubles;
  TempDir work;
  doubles.record_environment("VELMORIA_SET,VELMORIA_UNSET");
  // The script stands in for what the program does. The shell's $# counts four arguments, the
  // empty one included, which gives the expected line "out pwsh 4".
  doubles.set_behaviour(R"(echo "out $DOUBLE_NAME $#"; echo "err line" >&2; exit 5)");
  platform::SpawnRequest request;
  request.program = "pwsh";
  request.arguments = {"-File", "with space", "", "quote\"d"};
  request.working_dir = work.path();
  request.environment = {{"VELMORIA_SET", "yes"}};
  const auto result = run_to_end(request);
  EXPECT_EQ(result.out, "out pwsh 4\n");
  EXPECT_EQ(result.err, "err line\n");
  EXPECT_EQ(result.status, platform::ExitStatus::exited(5));

  const auto calls = doubles.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "pwsh");
  EXPECT_EQ(calls[0].arguments, request.arguments);
  EXPECT_EQ(calls[0].working_dir, std::filesystem::canonical(work.path()));
  // A listed variable that the child does not have is recorded as its name and the word unset,
  // which keeps it apart from one set to an empty value.
  EXPECT_EQ(calls[0].environment,
            (std::vector<std::string>{"VELMORIA_SET=yes", "VELMORIA_UNSET unset"}));

  // Once its double is removed, the name can no longer be started, so a test can act out a program
  // that is not installed.
  doubles.remove("wevtutil");
  request.program = "wevtutil";
  EXPECT_FALSE(platform::spawn(request).has_value());
}

}  // namespace
}  // namespace velmoria::testing
