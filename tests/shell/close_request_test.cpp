// Also built into the Windows test program and run under Wine.
// Closing during a build: both answers, and the close that the quit itself sends.
#include "shell/close_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/native_language.hpp"

namespace velmoria::shell {
namespace {

// Exercises confirm_close() with effects that record instead of act. A test sets the canned
// answers in Closing, passes its effects() together with a CloseState, and then compares the
// return value and the ordered list in done: question, log records, cancel and wait. The
// CloseState belongs to the caller and carries the open question from one call to a nested one.
struct Closing {
  bool running = true;
  bool yes = false;
  bool ends_in_time = true;
  std::vector<std::string> done;
  std::vector<std::string> captions;

  CloseRequestEffects effects() {
    // The closures capture this and read the fields when they are called, so the Closing has to
    // outlive the effects made from it.
    CloseRequestEffects effects;
    effects.build_running = [this] { return running; };
    effects.ask = [this](const std::string& caption, const std::string& question) {
      captions.push_back(caption);
      done.push_back("ask: " + question);
      return yes;
    };
    effects.cancel_build = [this] { done.emplace_back("cancel"); };
    effects.wait_for_build_end = [this](std::chrono::milliseconds limit) {
      done.push_back("wait " + std::to_string(limit.count()));
      return ends_in_time;
    };
    effects.log = [this](std::string_view record) { done.push_back(std::string(record)); };
    return effects;
  }
};

TEST(CloseRequest, WithoutABuildTheLauncherEndsAtOnceAndNothingIsAsked) {
  Closing closing;
  closing.running = false;
  CloseState state;
  // An empty list also means that no log record was written and no wait took place.
  EXPECT_TRUE(confirm_close(closing.effects(), state));
  EXPECT_TRUE(closing.done.empty());
}

TEST(CloseRequest, DuringABuildTheUserDecides) {
  const std::string ask = "ask: A game build is running. Stop it and quit?";
  Closing no;
  CloseState kept;
  EXPECT_FALSE(confirm_close(no.effects(), kept));
  EXPECT_EQ(no.done, (std::vector<std::string>{
                         ask, "[CLOSE] Close during a build: the user kept the launcher running."}))
      << "nothing is cancelled";

  Closing yes;
  yes.yes = true;
  CloseState quitting;
  EXPECT_TRUE(confirm_close(yes.effects(), quitting));
  // The order matters: the build is cancelled before the wait, otherwise the wait could run
  // through its full limit of 10000 ms, or 10 seconds.
  EXPECT_EQ(yes.done, (std::vector<std::string>{
                          ask, "[CLOSE] Close during a build: stopping the build, then quitting.",
                          "cancel", "wait 10000"}));

  Closing stuck;
  stuck.yes = true;
  stuck.ends_in_time = false;
  CloseState waiting;
  EXPECT_TRUE(confirm_close(stuck.effects(), waiting)) << "the wait is bounded";
  EXPECT_EQ(stuck.done.back(), "[CLOSE] The build did not end in time; quitting all the same.");
  EXPECT_EQ(no.captions, std::vector<std::string>{"Velmoria Launcher"});
}

TEST(CloseRequest, TheQuestionIsAskedInTheUiLanguageAndTheLogStaysEnglish) {
  // Has to stay alive during confirm_close(), which looks up the question's text then.
  const testing_support::ScopedNativeLanguage german("de", testing_support::german_native_catalog);
  Closing no;
  CloseState kept;
  EXPECT_FALSE(confirm_close(no.effects(), kept));
  EXPECT_EQ(no.captions, std::vector<std::string>{"Velmoria Launcher"});
  EXPECT_EQ(no.done, (std::vector<std::string>{
                         "ask: Ein Spiel wird gerade erstellt. Abbrechen und beenden?",
                         "[CLOSE] Close during a build: the user kept the launcher running."}));
}

TEST(CloseRequest, ACloseWhileTheQuestionIsOpenIsAnsweredNo) {
  Closing outer;
  CloseState state;
  bool inner_answer = true;
  CloseRequestEffects effects = outer.effects();
  effects.ask = [&](const std::string&, const std::string&) {
    // The question's message loop delivers a second close request.
    Closing inner;
    // The nested call shares the outer state, and inner.running is true, so the silence comes from
    // the open question and not from a missing build.
    inner_answer = confirm_close(inner.effects(), state);
    EXPECT_TRUE(inner.done.empty()) << "no second question";
    return false;
  };
  EXPECT_FALSE(confirm_close(effects, state));
  EXPECT_FALSE(inner_answer);
  // If the flag stayed set, later closes during a build would be answered No without a question.
  EXPECT_FALSE(state.asking) << "a later close asks again";
}

}  // namespace
}  // namespace velmoria::shell
