// The running build of an installation as the native side keeps it for the page.
#include "build/build_session.hpp"

#include <map>
#include <system_error>
#include <utility>

#include "build/build_pipeline.hpp"
#include "build/script_runner.hpp"

namespace velmoria::build {
namespace {

// The outcome's line at the end of the log: what the page's stage text says.
std::optional<std::string> outcome_line(std::string_view event,
                                        const nlohmann::ordered_json& payload) {
  // Only the three events that end a build give a line. pass uses this to decide when the session
  // is over, so a new closing event has to be added here too.
  if (event == build_complete_event)
    return "Build Pipeline Completed Successfully!";
  if (event == build_error_event)
    return "Error: " + (payload.is_string() ? payload.get<std::string>() : payload.dump());
  if (event == build_cancelled_event)
    return "Build cancelled by the user.";
  return std::nullopt;
}

// Brings different spellings of one root to a single key, so "/games/x/" and "/games/y/../x" share
// a session. This works on the path's text and does not resolve links.
std::filesystem::path session_key(const std::filesystem::path& root) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(root, ignored);
  if (absolute.empty())
    absolute = root;
  auto normal = absolute.lexically_normal();
  // A trailing separator leaves an empty file name, and the parent path drops it. A bare root such
  // as "/" has no relative part and stays whole.
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal;
}

}  // namespace

bool BuildSession::begin(std::shared_ptr<BuildCancellation> cancellation,
                         std::optional<BuildLog> log) {
  std::lock_guard lock(mutex_);
  // Tested and set under one lock, so of two builds started together for one installation only one
  // gets true. A refused call leaves the running build's state and log untouched.
  if (running_)
    return false;
  running_ = true;
  cancelling_ = false;
  stage_ = 0;
  total_ = 0;
  description_.clear();
  step_.reset();
  folder_.reset();
  // As the page shows a build that has not reached its first stage.
  percent_ = 5;
  stage_started_ = Clock::now();
  lines_.clear();
  cancellation_ = std::move(cancellation);
  log_ = std::move(log);
  return true;
}

bool BuildSession::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool BuildSession::cancel() {
  std::shared_ptr<BuildCancellation> cancellation;
  {
    std::lock_guard lock(mutex_);
    if (!running_)
      return false;
    // Only marks the request for snapshots; the session keeps running until the closing event or
    // end arrives.
    cancelling_ = true;
    cancellation = cancellation_;
  }
  // Called after the session's lock is released, so ending the processes does not hold up pass or
  // a snapshot. The copied pointer keeps the object alive if the build finishes meanwhile.
  if (cancellation)
    cancellation->cancel();
  return true;
}

void BuildSession::pass(platform::EventSink& page, std::string_view event,
                        const nlohmann::ordered_json& payload) {
  // The event goes out under the session's lock, so that a snapshot never
  // misses or repeats it; the page is waited for before the lock, which the
  // main thread needs to answer while it delivers the page's events.
  page.wait_for_room();
  std::lock_guard lock(mutex_);
  // Once the build has ended, events are still passed on to the page but no longer change the
  // session.
  if (running_) {
    if (event == build_log_event && payload.is_string()) {
      const auto& line = payload.get_ref<const std::string&>();
      lines_.push_back(line);
      // Only the newest lines are kept for a page that asks again; the log file gets each line
      // regardless.
      if (lines_.size() > session_line_window)
        lines_.pop_front();
      if (log_)
        log_->write_line(line);
    } else if (event == build_stage_event && payload.is_object()) {
      stage_ = payload.value("stage", 0u);
      total_ = payload.value("total", 0u);
      description_ = payload.value("description", std::string());
      const auto text_field = [&](const char* name) -> std::optional<std::string> {
        const auto found = payload.find(name);
        if (found == payload.end() || !found->is_string())
          return std::nullopt;
        return found->get<std::string>();
      };
      step_ = text_field("step");
      folder_ = text_field("folder");
      percent_ = stage_start_percent(stage_, total_);
      stage_started_ = Clock::now();
    } else if (event == build_stage_progress_event && payload.is_object()) {
      // A payload without a percent leaves the bar where it is.
      percent_ = payload.value("percent", percent_);
    } else if (auto outcome = outcome_line(event, payload)) {
      finish_locked(std::move(outcome));
    }
  }
  page.emit(event, payload);
}

// Closes a session whose build sent no closing event. After a normal end it does nothing, because
// finish_locked returns when no build is running.
void BuildSession::end() {
  std::lock_guard lock(mutex_);
  finish_locked(std::nullopt);
}

// The caller must already hold the session's lock. The outcome is written before the log is
// closed, so it is the last line.
void BuildSession::finish_locked(std::optional<std::string> outcome) {
  if (!running_)
    return;
  running_ = false;
  if (log_) {
    if (outcome)
      log_->write_line(*outcome);
    log_->close();
    log_.reset();
  }
  cancellation_.reset();
  lines_.clear();
}

// The answer is given while the lock is held, so no event from pass can slip in between reading
// the state and answering.
void BuildSession::answer_snapshot(
    const std::function<void(nlohmann::ordered_json)>& answer) const {
  std::lock_guard lock(mutex_);
  answer(snapshot_locked());
}

nlohmann::ordered_json BuildSession::snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_locked();
}

nlohmann::ordered_json BuildSession::snapshot_locked() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["running"] = running_;
  // Fields of the last build are still set at this point, but an idle session reports nothing
  // beyond "running".
  if (!running_)
    return json;
  json["stage"] = stage_;
  json["total"] = total_;
  json["description"] = description_;
  if (step_)
    json["step"] = *step_;
  if (folder_)
    json["folder"] = *folder_;
  json["percent"] = percent_;
  // Sent as a duration, so the page can carry on the stage's timer without knowing the native
  // clock.
  json["stageElapsedMs"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stage_started_).count();
  json["cancelling"] = cancelling_;
  json["lines"] = nlohmann::ordered_json::array();
  for (const auto& line : lines_)
    json["lines"].push_back(line);
  return json;
}

BuildSession& build_session_for(const std::filesystem::path& installation_root) {
  static std::mutex sessions_mutex;
  // Never erased: a session is referred to by its build's thread.
  static std::map<std::filesystem::path, BuildSession> sessions;
  std::lock_guard lock(sessions_mutex);
  // The first request for an installation creates an idle session. References into a map stay
  // valid as others are added, so callers may keep this one after the lock is gone.
  return sessions[session_key(installation_root)];
}

std::expected<void, std::string> refuse_launch_while_building(
    const std::filesystem::path& installation_root) {
  if (build_session_for(installation_root).running())
    return std::unexpected(std::string(launch_during_build_text));
  return {};
}

}  // namespace velmoria::build
