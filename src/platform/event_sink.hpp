// The native-to-page event interface every feature sends its events through.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace velmoria::platform {

// Native-to-page events. The shell implements it by posting to the page from
// the main loop; callable from any thread, never blocks on the page, and a
// failed delivery is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace velmoria::platform
