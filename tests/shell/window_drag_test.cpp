// Also built into the Windows test program and run under Wine.
// The window drag loop against a fake window, on X11 and where the compositor moves.
#include "shell/window_drag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_window.hpp"

namespace velmoria::shell {
namespace {

// A scripted mouse: each button test consumes one entry; cursor readings come
// from their own queue (std::nullopt is a failed reading).
struct ScriptedMouse {
  std::deque<std::optional<ScreenPoint>> cursor;
  std::optional<ScreenPoint> window = ScreenPoint{100, 50};
  std::deque<bool> button;
  std::vector<std::string> journal;

  WindowDragEffects effects() {
    WindowDragEffects effects;
    effects.cursor_position = [this] {
      auto next = cursor.front();
      cursor.pop_front();
      return next;
    };
    effects.window_top_left = [this] { return window; };
    effects.left_button_down = [this] {
      const bool down = !button.empty() && button.front();
      if (!button.empty())
        button.pop_front();
      return down;
    };
    effects.move_window = [this](std::int32_t x, std::int32_t y) {
      journal.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    effects.sleep = [this](std::chrono::milliseconds step) {
      journal.push_back("sleep " + std::to_string(step.count()));
    };
    return effects;
  }
};

TEST(WindowDrag, FollowsTheCursorKeepingTheGrabOffsetUntilTheButtonIsUp) {
  ScriptedMouse mouse;
  mouse.cursor = {ScreenPoint{110, 60}, ScreenPoint{130, 70}, std::nullopt, ScreenPoint{90, 40}};
  mouse.button = {true, true, true, false};
  run_window_drag(mouse.effects());
  EXPECT_EQ(mouse.journal, (std::vector<std::string>{"move 120,60", "sleep 8", "sleep 8",
                                                     "move 80,30", "sleep 8"}));
}

TEST(WindowDrag, EndsAtOnceWhenTheButtonIsAlreadyUpOrAPositionIsUnknown) {
  ScriptedMouse released;
  released.cursor = {ScreenPoint{0, 0}};
  released.button = {false};
  run_window_drag(released.effects());
  EXPECT_TRUE(released.journal.empty());

  ScriptedMouse no_window;
  no_window.cursor = {ScreenPoint{0, 0}};
  no_window.window = std::nullopt;
  no_window.button = {true, false};
  run_window_drag(no_window.effects());
  EXPECT_TRUE(no_window.journal.empty());
  EXPECT_EQ(no_window.button.size(), 2u);  // the button was never tested
}

// The drag thread is detached: wait until the window has been asked `count`
// times whether the button is down, and a moment longer for a stray move.
std::vector<std::string> requests_after_button_tests(const testing::FakeWindow& window,
                                                     std::size_t count) {
  // Bounds the wait: after 10 s the log is returned as it stands, so a drag that stalls fails the
  // comparison instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto requests = window.requests();
    if (std::ranges::count(requests, std::string("primary_button_down")) >=
            static_cast<std::ptrdiff_t>(count) ||
        std::chrono::steady_clock::now() > deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return window.requests();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(WindowDrag, WhereTheWindowCanMoveItselfItFollowsThePointerWhileTheButtonIsHeld) {
  auto window = std::make_shared<testing::FakeWindow>();
  // The fields are set before the drag starts because the fake's mutex guards its request log and
  // scripted readings, not these writes.
  window->screen_positions = true;
  window->button_script = {true, true, false};
  start_window_drag(window);
  // Grabbed at (110,60) on a window at (100,50); the pointer then reads 120 and 130.
  EXPECT_EQ(
      requests_after_button_tests(*window, 3),
      (std::vector<std::string>{"pointer_position", "position", "primary_button_down",
                                "pointer_position", "move_to 110,50", "primary_button_down",
                                "pointer_position", "move_to 120,50", "primary_button_down"}));
}

TEST(WindowDrag, AQuickClickMovesNothing) {
  auto window = std::make_shared<testing::FakeWindow>();
  window->screen_positions = true;
  window->button_script = {false};  // released before the drag began
  start_window_drag(window);
  EXPECT_EQ(requests_after_button_tests(*window, 1),
            (std::vector<std::string>{"pointer_position", "position", "primary_button_down"}));
}

TEST(WindowDrag, WhereOnlyTheDisplayServerMovesWindowsItsOwnMoveIsAskedFor) {
  auto window = std::make_shared<testing::FakeWindow>();
  window->screen_positions = false;
  start_window_drag(window);
  // Read without waiting, so begin_drag has to be recorded before start_window_drag returns.
  EXPECT_EQ(window->requests(), std::vector<std::string>{"begin_drag"});
}

}  // namespace
}  // namespace velmoria::shell
