// A window double that records its requests and answers from its fields.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_handle.hpp"

namespace velmoria::testing {

// A window that records what it was asked and answers from its fields; with
// `broken` set every request fails as if the window were gone.
class FakeWindow : public platform::WindowHandle {
 public:
  bool maximized = false;
  bool visible = true;
  bool minimized = false;
  bool focused = true;
  bool broken = false;
  // The pointer as the drag sees it: whether positions can be read at all, and
  // the button's state for each test in turn (up once the script runs out).
  bool screen_positions = false;
  platform::ScreenPoint pointer{110, 60};
  platform::ScreenPoint top_left{100, 50};
  std::deque<bool> button_script;

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::expected<bool, std::string> is_maximized() override {
    return answer("is_maximized", maximized);
  }
  std::expected<bool, std::string> is_visible() override { return answer("is_visible", visible); }
  std::expected<bool, std::string> is_minimized() override {
    return answer("is_minimized", minimized);
  }
  std::expected<bool, std::string> is_focused() override { return answer("is_focused", focused); }
  std::expected<void, std::string> maximize() override { return act("maximize"); }
  std::expected<void, std::string> unmaximize() override { return act("unmaximize"); }
  std::expected<void, std::string> minimize() override { return act("minimize"); }
  std::expected<void, std::string> close() override { return act("close"); }
  std::expected<void, std::string> present() override { return act("present"); }
  std::expected<void, std::string> request_attention() override { return act("request_attention"); }
  bool has_screen_positions() override { return screen_positions; }
  std::expected<platform::ScreenPoint, std::string> pointer_position() override {
    std::lock_guard lock(mutex_);
    requests_.push_back("pointer_position");
    // The pointer moves 10 px right with every reading.
    const auto now = pointer;
    pointer.x += 10;
    return now;
  }
  std::expected<bool, std::string> primary_button_down() override {
    std::lock_guard lock(mutex_);
    requests_.push_back("primary_button_down");
    if (button_script.empty())
      return false;
    const bool down = button_script.front();
    button_script.pop_front();
    return down;
  }
  std::expected<platform::ScreenPoint, std::string> position() override {
    record("position");
    return top_left;
  }
  std::expected<void, std::string> move_to(platform::ScreenPoint where) override {
    return act("move_to " + std::to_string(where.x) + "," + std::to_string(where.y));
  }
  std::expected<void, std::string> begin_drag() override { return act("begin_drag"); }

 private:
  std::expected<bool, std::string> answer(const std::string& request, bool value) {
    record(request);
    if (broken)
      return std::unexpected(std::string("window is gone"));
    return value;
  }
  std::expected<void, std::string> act(const std::string& request) {
    record(request);
    if (broken)
      return std::unexpected(std::string("window is gone"));
    return {};
  }
  void record(const std::string& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace velmoria::testing
