// Cancelling one build: the script running now ends with its group, no later stage starts.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/process.hpp"

namespace velmoria::build {

// A build's cancellation: once asked for, the script running now ends with
// everything it started (its process group), and no later stage starts.
// Shared by the build's thread and whoever cancels it.
class BuildCancellation {
 public:
  void cancel();
  bool cancelled() const;

  // The script now running, by its process group; a cancel that came first
  // ends it at once. `script_ended` forgets it, so no later cancel can reach a
  // process that has gone.
  void script_started(platform::ProcessGroup process_group);
  void script_ended();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::optional<platform::ProcessGroup> running_;
};

}  // namespace velmoria::build
