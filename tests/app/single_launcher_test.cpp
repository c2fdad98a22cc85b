// A second launcher of an installation: it hands over to the first, and followers wait.
#include "app/single_launcher.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmoria::app {
namespace {

using namespace std::chrono_literals;

// Checks when a launcher goes on, waits or ends, with the claim, the raise request and the log
// replaced by fakes. One test is a table for `follows_another_launcher`; the others run
// `claim_launcher` on effects from `recording`, which return a scripted outcome and note each call
// in a `Recorded`. `NoClaim` stands for a claim that was obtained. Whole lists are compared, so an
// extra or missing call fails a test just as a wrong one does.
class NoClaim : public platform::InstanceClaim {
 public:
  void on_raise_request(std::function<void()>) override {}
};

TEST(SingleLauncher, TheLaunchersThatFollowAnotherAreKnownByTheirMarks) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    bool follows;
  };
  // Beside each kind of mark stands a near miss that must not count: a relaunch counter of 0 or
  // -1, and a hand-over variable that is set but empty.
  const std::vector<Case> cases = {
      {"started by the user", {}, {}, false},
      {"a relaunch after a web view failure", {}, {{"VELMORIA_RELAUNCH", "1"}}, true},
      {"a relaunch counter of 0", {}, {{"VELMORIA_RELAUNCH", "0"}}, false},
      {"a damaged relaunch counter", {}, {{"VELMORIA_RELAUNCH", "-1"}}, false},
      {"the update's self-copy", {"/P", "/update"}, {}, true},
      {"the launcher the self-copy starts", {}, {{"VELMORIA_HAND_OVER", "1"}}, true},
      {"a hand-over mark already read", {}, {{"VELMORIA_HAND_OVER", ""}}, false},
  };
  for (const auto& c : cases) {
    // Keeps an unset variable (`nullopt`) apart from one set to an empty text, which the last case
    // depends on.
    const auto get_env = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end())
        return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(follows_another_launcher(c.arguments, get_env), c.follows) << c.name;
  }
}

// What the fakes saw, in call order: the wait given to each claim attempt, the folders asked to
// raise, and the log records.
struct Recorded {
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::string> asked;
  std::vector<std::string> log;
};

// The effects keep a reference to `recorded`, which must therefore outlive them. `outcome` is a
// plain function pointer, so only lambdas without captures fit; `raised` is the answer to a raise
// request, success by default.
SingleLauncherEffects recording(Recorded& recorded,
                                std::expected<platform::ClaimOutcome, std::string> (*outcome)(),
                                std::expected<void, std::string> raised = {}) {
  SingleLauncherEffects effects;
  effects.claim = [&recorded, outcome](const std::filesystem::path&,
                                       std::chrono::milliseconds wait) {
    recorded.waits.push_back(wait);
    return outcome();
  };
  effects.ask_to_raise = [&recorded, raised](const std::filesystem::path& root) {
    recorded.asked.push_back(root.string());
    return raised;
  };
  effects.log = [&recorded](std::string_view record) { recorded.log.emplace_back(record); };
  return effects;
}

TEST(SingleLauncher, TheFirstRunsWithItsClaimAndAFollowerWaitsForTheOldOne) {
  Recorded recorded;
  const auto claim_free = []() -> std::expected<platform::ClaimOutcome, std::string> {
    return platform::ClaimOutcome(std::make_unique<NoClaim>());
  };
  auto first = claim_launcher("/games/velmoria", false, recording(recorded, claim_free));
  EXPECT_TRUE(first.go_on);
  EXPECT_NE(first.claim, nullptr);
  // A free claim is taken at the first attempt, with no waiting.
  EXPECT_EQ(recorded.waits, (std::vector<std::chrono::milliseconds>{0ms}));

  // The old launcher still holds it at first, then lets go within the wait.
  static int calls = 0;
  // The counter is static because the lambda below may not capture a local. It is reset here since
  // a static keeps its value when the test is run again in the same process.
  calls = 0;
  const auto held_then_free = []() -> std::expected<platform::ClaimOutcome, std::string> {
    // The first call sees 0 and reports the claim as held; the second sees 1 and gets it.
    if (calls++ == 0)
      return platform::ClaimHeld{};
    return platform::ClaimOutcome(std::make_unique<NoClaim>());
  };
  Recorded following;
  auto follower = claim_launcher("/games/velmoria", true, recording(following, held_then_free));
  EXPECT_TRUE(follower.go_on);
  EXPECT_NE(follower.claim, nullptr);
  // A follower also tries without waiting first, and only a held claim leads to the second attempt
  // with the long wait.
  EXPECT_EQ(following.waits, (std::vector<std::chrono::milliseconds>{0ms, successor_claim_wait}));
  EXPECT_EQ(following.log,
            (std::vector<std::string>{"Waiting for the launcher before this one to end..."}));
  // A follower that gets the claim in the end must not bring the old launcher to the front.
  EXPECT_TRUE(following.asked.empty());

  // One that follows no launcher does not wait: it is a second launcher.
  calls = 0;
  Recorded second;
  // The counter is back at 0, so the claim is held at first and would be free on a second attempt.
  // Ending with `go_on` false and a single wait shows that no second attempt was made.
  EXPECT_FALSE(claim_launcher("/games/velmoria", false, recording(second, held_then_free)).go_on);
  EXPECT_EQ(second.waits, (std::vector<std::chrono::milliseconds>{0ms}));
}

TEST(SingleLauncher, ASecondLauncherAsksTheFirstToComeToTheFrontAndEnds) {
  const auto claim_held = []() -> std::expected<platform::ClaimOutcome, std::string> {
    return platform::ClaimHeld{};
  };
  Recorded recorded;
  auto second = claim_launcher("/games/velmoria", false, recording(recorded, claim_held));
  EXPECT_FALSE(second.go_on);
  // The request goes to the same installation folder the claim was tried for.
  EXPECT_EQ(recorded.asked, (std::vector<std::string>{"/games/velmoria"}));
  EXPECT_EQ(recorded.log, (std::vector<std::string>{
                              "Another launcher runs in this installation: asked it to come to "
                              "the front; exiting."}));

  // Here the raise request fails. The launcher must still end, as the claim is held either way,
  // and the reason goes into the log.
  Recorded unanswered;
  auto silent = claim_launcher("/games/velmoria", false,
                               recording(unanswered, claim_held, std::unexpected("no reader")));
  EXPECT_FALSE(silent.go_on) << "it ends all the same";
  EXPECT_EQ(unanswered.log,
            (std::vector<std::string>{"Another launcher runs in this installation; it could not be "
                                      "asked to come to the front (no reader); exiting."}));
}

// An error from the claim is not the same as a held claim: it says nothing about another launcher,
// so this one goes on.
TEST(SingleLauncher, WithoutAClaimThatCanBeMadeTheLauncherRunsUnclaimed) {
  Recorded recorded;
  auto outcome = claim_launcher(
      "/read-only", false,
      recording(recorded, []() -> std::expected<platform::ClaimOutcome, std::string> {
        return std::unexpected(std::string("read-only file system"));
      }));
  EXPECT_TRUE(outcome.go_on);
  // The null pointer is the sign of running unclaimed; code that uses the outcome cannot take
  // `go_on` to mean that a claim exists.
  EXPECT_EQ(outcome.claim, nullptr);
  EXPECT_EQ(recorded.log, (std::vector<std::string>{"Launcher claim not made (read-only file "
                                                    "system); running without one."}));
}

}  // namespace
}  // namespace velmoria::app
