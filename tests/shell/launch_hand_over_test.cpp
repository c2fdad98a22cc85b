// Also built into the Windows test program and run under Wine.
// The hand-over after a launch: the runner kept, the window closed.
#include "shell/launch_hand_over.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_window.hpp"

namespace velmoria::shell {
namespace {

// A window whose close runs the launcher's close handler first, as the real
// ones do on the main thread while the closing thread waits.
class ClosingWindow : public testing::FakeWindow {
 public:
  std::function<void()> close_handler;
  std::expected<void, std::string> close() override {
    if (close_handler)
      close_handler();
    return FakeWindow::close();
  }
};

TEST(LaunchHandOver, TheRunnerIsKeptBeforeTheWindowClosesAndIsTakenOnce) {
  auto window = std::make_shared<ClosingWindow>();
  std::vector<int> exits;
  LaunchHandOver hand_over(window, [&](int code) { exits.push_back(code); });
  std::vector<bool> seen_by_close_handler;
  window->close_handler = [&] { seen_by_close_handler.push_back(hand_over.received()); };

  EXPECT_FALSE(hand_over.received());
  hand_over.receive(commands::HandedOverRunner{});

  EXPECT_EQ(window->requests(), std::vector<std::string>{"close"});
  EXPECT_EQ(seen_by_close_handler, std::vector<bool>{true});
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(hand_over.take().has_value());
  EXPECT_FALSE(hand_over.take().has_value());
  EXPECT_TRUE(hand_over.received());
}

TEST(LaunchHandOver, AWindowThatCannotCloseEndsTheLauncherAtOnceWithZero) {
  auto window = std::make_shared<testing::FakeWindow>();
  window->broken = true;
  std::vector<int> exits;
  LaunchHandOver hand_over(window, [&](int code) { exits.push_back(code); });
  hand_over.receive(commands::HandedOverRunner{});
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(LaunchHandOver, NothingHandedOverIsNothingToWatch) {
  LaunchHandOver hand_over(std::make_shared<testing::FakeWindow>(), [](int) {});
  EXPECT_FALSE(hand_over.received());
  EXPECT_FALSE(hand_over.take().has_value());
}

}  // namespace
}  // namespace velmoria::shell
