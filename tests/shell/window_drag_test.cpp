#include "shell/window_drag.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace velmoria::shell {
namespace {

// A scripted mouse: each button test consumes one entry; cursor readings come
// from their own queue (std::nullopt is a failed reading).
struct ScriptedMouse {
  std::deque<std::optional<ScreenPoint>> cursor;
  std::optional<ScreenPoint> window = ScreenPoint{100, 50};
  std::deque<bool> button;
  std::vector<std::string> journal;

  WindowDragCalls calls() {
    return {
        [this] {
          auto next = cursor.front();
          cursor.pop_front();
          return next;
        },
        [this] { return window; },
        [this] {
          const bool down = !button.empty() && button.front();
          if (!button.empty())
            button.pop_front();
          return down;
        },
        [this](std::int32_t x, std::int32_t y) {
          journal.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        },
        [this](std::chrono::milliseconds step) {
          journal.push_back("sleep " + std::to_string(step.count()));
        },
    };
  }
};

TEST(WindowDrag, FollowsTheCursorKeepingTheGrabOffsetUntilTheButtonIsUp) {
  ScriptedMouse mouse;
  mouse.cursor = {ScreenPoint{110, 60}, ScreenPoint{130, 70}, std::nullopt, ScreenPoint{90, 40}};
  mouse.button = {true, true, true, false};
  run_window_drag(mouse.calls());
  EXPECT_EQ(mouse.journal, (std::vector<std::string>{"move 120,60", "sleep 8", "sleep 8",
                                                     "move 80,30", "sleep 8"}));
}

TEST(WindowDrag, EndsAtOnceWhenTheButtonIsAlreadyUpOrAPositionIsUnknown) {
  ScriptedMouse released;
  released.cursor = {ScreenPoint{0, 0}};
  released.button = {false};
  run_window_drag(released.calls());
  EXPECT_TRUE(released.journal.empty());

  ScriptedMouse no_window;
  no_window.cursor = {ScreenPoint{0, 0}};
  no_window.window = std::nullopt;
  no_window.button = {true, false};
  run_window_drag(no_window.calls());
  EXPECT_TRUE(no_window.journal.empty());
  EXPECT_EQ(no_window.button.size(), 2u);  // the button was never tested
}

}  // namespace
}  // namespace velmoria::shell
