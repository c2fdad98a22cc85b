#include "shell/close_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmoria::shell {
namespace {

struct Closing {
  bool running = true;
  bool yes = false;
  bool ends_in_time = true;
  std::vector<std::string> done;

  CloseRequestHooks hooks() {
    return {
        .build_running = [this] { return running; },
        .ask =
            [this](std::string_view question) {
              done.push_back("ask: " + std::string(question));
              return yes;
            },
        .cancel_build = [this] { done.emplace_back("cancel"); },
        .wait_for_build_end =
            [this](std::chrono::milliseconds limit) {
              done.push_back("wait " + std::to_string(limit.count()));
              return ends_in_time;
            },
        .log = [this](std::string_view record) { done.push_back(std::string(record)); },
    };
  }
};

TEST(CloseRequest, WithoutABuildTheLauncherEndsAtOnceAndNothingIsAsked) {
  Closing closing;
  closing.running = false;
  EXPECT_TRUE(confirm_close(closing.hooks()));
  EXPECT_TRUE(closing.done.empty());
}

TEST(CloseRequest, DuringABuildTheUserDecides) {
  const std::string ask = "ask: A game build is running. Stop it and quit?";
  Closing no;
  EXPECT_FALSE(confirm_close(no.hooks()));
  EXPECT_EQ(no.done, (std::vector<std::string>{
                         ask, "[CLOSE] Close during a build: the user kept the launcher running."}))
      << "nothing is cancelled";

  Closing yes;
  yes.yes = true;
  EXPECT_TRUE(confirm_close(yes.hooks()));
  EXPECT_EQ(yes.done, (std::vector<std::string>{
                          ask, "[CLOSE] Close during a build: stopping the build, then quitting.",
                          "cancel", "wait 10000"}));

  Closing stuck;
  stuck.yes = true;
  stuck.ends_in_time = false;
  EXPECT_TRUE(confirm_close(stuck.hooks())) << "the wait is bounded";
  EXPECT_EQ(stuck.done.back(), "[CLOSE] The build did not end in time; quitting all the same.");
}

}  // namespace
}  // namespace velmoria::shell
