// An event sink that keeps every event for the test to read.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/event_sink.hpp"

namespace velmoria::testing {

// Keeps every emitted event, in order, for the test to read.
class RecordingEventSink : public platform::EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
    friend bool operator==(const Event&, const Event&) = default;
  };

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace velmoria::testing
