// One build session per installation: its state and newest console lines, for a page re-attach.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "build/build_cancellation.hpp"
#include "build/build_log.hpp"
#include "platform/event_sink.hpp"

namespace velmoria::build {

// Enough console lines to fill the console again after a reload.
inline constexpr std::size_t session_line_window = 5000;

inline constexpr std::string_view build_already_running_text =
    "A game build is already running in this installation.";
inline constexpr std::string_view launch_during_build_text =
    "A game build is running in this installation: wait for it to end, or cancel it, before "
    "launching the game.";

// The build of one installation as the native side keeps it: a page that was
// reloaded mid-build asks for it and shows the build as it stands, then goes
// on with the build's events. At most one build runs per installation.
class BuildSession {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the installation for a new build, which `log` (if any) records;
  // false while a build runs here.
  bool begin(std::shared_ptr<BuildCancellation> cancellation, std::optional<BuildLog> log);
  bool running() const;
  // Asks the running build to stop; false when none runs.
  bool cancel();

  // One event of the running build: kept, written to the log and sent to the
  // page as one step, so that a snapshot sits at an exact point of the stream.
  // The build's last event ends the session.
  void pass(platform::EventSink& page, std::string_view event,
            const nlohmann::ordered_json& payload);
  // The build's thread is done, whatever its last event was.
  void end();

  // Calls `answer` with the build as it stands while no event of it can pass:
  // the events sent before are in the snapshot, the later ones follow it.
  // {"running":false} without a build; else "running", "stage", "total",
  // "description", "step" (and "folder") as the stage's event had them once one
  // has started, "percent", "stageElapsedMs", "cancelling" and "lines" (the
  // newest `session_line_window` console lines, oldest first).
  void answer_snapshot(const std::function<void(nlohmann::ordered_json)>& answer) const;
  nlohmann::ordered_json snapshot() const;

 private:
  nlohmann::ordered_json snapshot_locked() const;
  void finish_locked(std::optional<std::string> outcome_line);

  mutable std::mutex mutex_;
  bool running_ = false;
  bool cancelling_ = false;
  std::uint32_t stage_ = 0;
  std::uint32_t total_ = 0;
  std::string description_;
  std::optional<std::string> step_;
  std::optional<std::string> folder_;
  int percent_ = 0;
  Clock::time_point stage_started_{};
  std::deque<std::string> lines_;
  std::shared_ptr<BuildCancellation> cancellation_;
  std::optional<BuildLog> log_;
};

// The session of the installation at `installation_root` (compared as an
// absolute, lexically normal path); it lives as long as the process.
BuildSession& build_session_for(const std::filesystem::path& installation_root);

// A build's events on their way to the page, through its session.
class SessionEvents : public platform::EventSink {
 public:
  SessionEvents(BuildSession& session, std::shared_ptr<platform::EventSink> page)
      : session_(session), page_(std::move(page)) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    session_.pass(*page_, event, payload);
  }
  void wait_for_room() override { page_->wait_for_room(); }

 private:
  BuildSession& session_;
  std::shared_ptr<platform::EventSink> page_;
};

// The game launch's guard: a launch ends the launcher, so none while a build
// of the installation runs.
std::expected<void, std::string> refuse_launch_while_building(
    const std::filesystem::path& installation_root);

}  // namespace velmoria::build
