#pragma once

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
