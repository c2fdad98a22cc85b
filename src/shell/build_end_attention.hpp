// The window asks for attention when a build ends while it is not in front.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/event_sink.hpp"
#include "platform/window_handle.hpp"

namespace velmoria::shell {

// A build's events on their way to the page; when the build ends (complete,
// failed or cancelled) the window asks for the user's attention, which it
// does only while it is not in front. Nothing more intrusive: no raise, no
// focus taken.
class BuildEndAttention : public platform::EventSink {
 public:
  BuildEndAttention(std::shared_ptr<platform::EventSink> page,
                    std::shared_ptr<platform::WindowHandle> window)
      : page_(std::move(page)), window_(std::move(window)) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void wait_for_room() override { page_->wait_for_room(); }

 private:
  std::shared_ptr<platform::EventSink> page_;
  std::shared_ptr<platform::WindowHandle> window_;
};

}  // namespace velmoria::shell
