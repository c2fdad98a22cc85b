// The hand-over's arguments, its quoting and the start of the new launcher.
#include "update/hand_over.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.hpp"
#include "support/test_support.hpp"

namespace velmoria::update {
namespace {

using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using Arguments = std::vector<std::string>;

// The second parameter decides whether the new launcher gets the caller's own arguments. With true
// the list grows by "/R", "/ARGS" and the arguments, in their order and unchanged; with false they
// are dropped and just "/P" and "/UPDATE" remain.
TEST(HandOver, ArgumentsAreThePassiveFlagUpdateAndTheForwardedArguments) {
  const Arguments own = {"--debug", "C:\\Games\\x y"};
  EXPECT_EQ(hand_over_arguments(own, true),
            (Arguments{"/P", "/UPDATE", "/R", "/ARGS", "--debug", "C:\\Games\\x y"}));
  // With nothing to forward, "/ARGS" still ends the list.
  EXPECT_EQ(hand_over_arguments({}, true), (Arguments{"/P", "/UPDATE", "/R", "/ARGS"}));
  EXPECT_EQ(hand_over_arguments(own, false), (Arguments{"/P", "/UPDATE"}));
}

TEST(HandOver, QuotesAnArgumentOnlyWhenItIsEmptyOrHoldsABlankATabOrASlash) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  // Backslashes matter just before a double quote. "C:\Program Files\" gets quotes for its blank,
  // so its last backslash is doubled, or it would escape the closing quote; "trailing\" gets no
  // quotes and stays as it is. In a\"b the backslash is doubled and the quote escaped, giving
  // a\\\"b, yet no outer quotes are added. A line break does not call for quotes either.
  for (const Case& c : {
           Case{"--debug", "--debug"},
           Case{"", "\"\""},
           Case{"two words", "\"two words\""},
           Case{"tab\there", "\"tab\there\""},
           Case{"/UPDATE", "\"/UPDATE\""},
           Case{"C:\\Games\\Launcher", "C:\\Games\\Launcher"},
           Case{"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
           Case{"C:/x", "\"C:/x\""},
           Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
           Case{"a\"b", "a\\\"b"},
           Case{"a\\\"b", "a\\\\\\\"b"},
           Case{"trailing\\", "trailing\\"},
           Case{"line\nbreak", "line\nbreak"},
       }) {
    EXPECT_EQ(quote_hand_over_argument(c.argument), c.quoted) << c.argument;
  }
}

TEST(HandOver, ParameterTextQuotesOnlyTheForwardedArguments) {
  // The forwarded "/UPDATE" comes out in quotes while the launcher's own stands bare, so the two
  // can be told apart in one line of text.
  const Arguments own = {"--debug", "", "D:\\My Games\\", "/UPDATE"};
  EXPECT_EQ(hand_over_parameter_text(own, true),
            "/P /UPDATE /R /ARGS --debug \"\" \"D:\\My Games\\\\\" \"/UPDATE\"");
  EXPECT_EQ(hand_over_parameter_text({}, true), "/P /UPDATE /R /ARGS");
  EXPECT_EQ(hand_over_parameter_text(own, false), "/P /UPDATE");
}

TEST(HandOver, StartsTheNewLauncherAndThenEndsWithZero) {
  // Both effects write into one list, so the comparison below proves their order as well as their
  // content: the exit must come after the start.
  std::vector<std::string> calls;
  HandOverEffects effects;
  effects.start = [&](const std::filesystem::path& program,
                      const Arguments& arguments) -> std::expected<void, std::string> {
    std::string call = "start " + program.string();
    for (const auto& argument : arguments)
      call += " " + argument;
    calls.push_back(call);
    return {};
  };
  effects.exit_process = [&](int code) { calls.push_back("exit " + std::to_string(code)); };
  ASSERT_TRUE(hand_over("/tmp/u/velmoria-launcher", {"/P", "/UPDATE"}, effects));
  EXPECT_EQ(calls,
            (std::vector<std::string>{"start /tmp/u/velmoria-launcher /P /UPDATE", "exit 0"}));
}

TEST(HandOver, KeepsRunningWhenTheNewLauncherCannotStart) {
  bool exited = false;
  HandOverEffects effects;
  effects.start = [](const std::filesystem::path&,
                     const Arguments&) -> std::expected<void, std::string> {
    // A failed start must leave the running launcher alive, so the exit effect may not be called.
    // The system's reason is kept behind a fixed opening text.
    return std::unexpected(std::string("Permission denied (os error 13)"));
  };
  effects.exit_process = [&](int) { exited = true; };
  const auto handed = hand_over("/tmp/u/velmoria-launcher", {"/P", "/UPDATE"}, effects);
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "Could not start the new launcher: Permission denied (os error 13)");
  EXPECT_FALSE(exited);
}

TEST(HandOver, SystemStartPassesTheArgumentsAsTheyAreAndLeavesTheWorkingFolderOurs) {
  TempDir folder;
  const auto out = folder / "out.txt";
  // The probe writes its arguments and working folder; a shell sends them to a file
  // because the hand-over itself leaves the standard streams inherited.
  const auto started = system_hand_over_effects().start(
      "/bin/sh", {"-c", std::string(VELMORIA_PROCESS_PROBE) + " args cwd > '" + out.string() +
                            "'; echo done >> '" + out.string() + "'"});
  ASSERT_TRUE(started) << started.error();
  // A successful start does not mean the child has finished, so the file is polled for up to 30
  // seconds. The shell appends "done" last, after the probe has ended, so seeing it means that the
  // rest was written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read_text(out).find("done") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The working folder in the output must equal the one of this test process.
  EXPECT_EQ(read_text(out), std::string(VELMORIA_PROCESS_PROBE) + "\nargs\ncwd\n" +
                                platform::current_dir().value().string() + "\ndone\n");

  // A program that does not exist has to fail in the start call itself, because the caller ends
  // its own process once the start succeeds.
  const auto missing = system_hand_over_effects().start(folder / "absent", {"/UPDATE"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velmoria::update
