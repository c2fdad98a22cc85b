// Also built into the Windows test program and run under Wine.
// The installation claim: one holder each, a bounded wait, the raise request, none kept by a child.
#include "platform/instance_claim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <variant>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace velmoria::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Takes the outcome by value so that the claim can be moved out of it. An error is recorded as a
// failure here, but a claim held elsewhere just gives null, so callers must check the pointer.
std::unique_ptr<InstanceClaim> claimed(std::expected<ClaimOutcome, std::string> outcome) {
  if (!outcome) {
    ADD_FAILURE() << outcome.error();
    return nullptr;
  }
  auto* claim = std::get_if<std::unique_ptr<InstanceClaim>>(&*outcome);
  return claim ? std::move(*claim) : nullptr;
}

// An error is not "held": it gives false, so an EXPECT_TRUE on this also fails when claiming went
// wrong.
bool held(const std::expected<ClaimOutcome, std::string>& outcome) {
  return outcome && std::holds_alternative<ClaimHeld>(*outcome);
}

// Polls every 10 ms and tests the condition before the clock, so a condition that already holds
// succeeds even with a limit of zero. The steady clock keeps changes to the system time out of the
// limit.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(InstanceClaim, OneHolderPerInstallationAndEachInstallationHasItsOwn) {
  TempDir first;
  TempDir second;
  auto claim = claimed(claim_installation(first.path(), 0ms));
  ASSERT_NE(claim, nullptr);
  EXPECT_TRUE(held(claim_installation(first.path(), 0ms)));
  // The folder has to exist for the ".." path below to resolve to the root.
  std::filesystem::create_directories(first / "scripts");
  EXPECT_TRUE(held(claim_installation(first / "scripts" / "..", 0ms))) << "the same folder";
  auto other = claimed(claim_installation(second.path(), 0ms));
  EXPECT_NE(other, nullptr) << "another installation is independent";

  claim.reset();
  // The new claim is a temporary and is let go again at the end of this statement.
  EXPECT_NE(claimed(claim_installation(first.path(), 0ms)), nullptr) << "free once let go";
}

TEST(InstanceClaim, AFollowerWaitsForTheClaimToGoAndNoLongerThanItsWait) {
  TempDir root;
  auto claim = claimed(claim_installation(root.path(), 0ms));
  ASSERT_NE(claim, nullptr);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(held(claim_installation(root.path(), 300ms)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);

  // Lets go after 200 ms, well inside the 10 s wait below. The main thread leaves `claim` alone
  // until the join, so the two do not race on it.
  std::thread ending([&] {
    std::this_thread::sleep_for(200ms);
    claim.reset();
  });
  // Not an ASSERT: returning early would destroy a thread not yet joined, which ends the whole
  // program.
  EXPECT_NE(claimed(claim_installation(root.path(), 10s)), nullptr);
  ending.join();
}

TEST(InstanceClaim, ALaterLauncherAsksTheHolderToComeToTheFront) {
  TempDir root;
  EXPECT_FALSE(ask_holder_to_raise(root.path())) << "nobody to ask";
  auto claim = claimed(claim_installation(root.path(), 0ms));
  ASSERT_NE(claim, nullptr);
  std::atomic<int> raised = 0;
  // The test's own thread only polls the count, so the callback may come on another one; hence the
  // atomic.
  claim->on_raise_request([&] { ++raised; });
  ASSERT_TRUE(ask_holder_to_raise(root.path()));
  EXPECT_TRUE(within(10s, [&] { return raised >= 1; }));
  ASSERT_TRUE(ask_holder_to_raise(root.path()));
  EXPECT_TRUE(within(10s, [&] { return raised >= 2; }));

  // A let-go claim no longer answers; the next holder does.
  claim.reset();
  // Read after the reset, so the final comparison counts only calls that come once the claim is
  // gone.
  const int before = raised;
  (void)ask_holder_to_raise(root.path());
  auto next = claimed(claim_installation(root.path(), 0ms));
  ASSERT_NE(next, nullptr);
  std::atomic<int> next_raised = 0;
  next->on_raise_request([&] { ++next_raised; });
  ASSERT_TRUE(ask_holder_to_raise(root.path()));
  EXPECT_TRUE(within(10s, [&] { return next_raised >= 1; }));
  // Gives a stray call to the old callback time to arrive before the count is compared.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(raised, before);
}

#ifndef _WIN32
// The child starts while the claim is held and sleeps for 30 s, well past the second claim. A lock
// handle it had inherited would still hold the installation after the reset, and that claim would
// come back as held.
TEST(InstanceClaim, AChildOfTheHolderDoesNotKeepTheClaim) {
  TempDir root;
  auto claim = claimed(claim_installation(root.path(), 0ms));
  ASSERT_NE(claim, nullptr);
  SpawnRequest request;
  request.program = "/bin/sleep";
  request.arguments = {"30"};
  auto child = spawn(request);
  ASSERT_TRUE(child) << child.error();
  claim.reset();
  // A game or script the launcher started must not block the next launcher.
  EXPECT_NE(claimed(claim_installation(root.path(), 0ms)), nullptr);
  (void)child->kill();
  (void)child->wait();
}
#endif

}  // namespace
}  // namespace velmoria::platform
