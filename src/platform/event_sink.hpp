// The native-to-page event interface every feature sends its events through.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace velmoria::platform {

// Native-to-page events. The shell implements it by posting to the page from
// the main loop; callable from any thread, and a failed delivery is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // A sink may hold up a producer thread while the page is behind (the page's
  // own pump does). A producer that emits under a lock of its own calls this
  // first, outside the lock, so that the emit finds room and the lock is never
  // held while the page is waited for. A sink that never waits does nothing.
  virtual void wait_for_room() {}
};

}  // namespace velmoria::platform
