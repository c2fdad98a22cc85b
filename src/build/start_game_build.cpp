// The `start_game_build` command: checks, claims the target folder, starts the build thread.
#include "build/start_game_build.hpp"

#include <chrono>
#include <utility>

#include "build/build_log.hpp"
#include "build/build_pipeline.hpp"
#include "build/build_session.hpp"
#include "build/running_builds.hpp"
#include "commands/installation_root.hpp"
#include "diagnostics/diagnostic_log.hpp"
#include "diagnostics/panic.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::build {
namespace {

platform::LocalTime now_local() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return platform::local_time(seconds.count());
}

}  // namespace

std::expected<void, std::string> start_game_build(std::shared_ptr<platform::EventSink> shell,
                                                  const std::string& iso_path,
                                                  bool compile_binary) {
  auto root = commands::find_installation_root();
  if (!platform::path_exists(platform::path_from_utf8(iso_path)))
    return std::unexpected("Selected ISO file does not exist: " + iso_path);
  BuildSession& session = build_session_for(root);
  if (session.running())
    return std::unexpected(std::string(build_already_running_text));

  auto target = determine_target_folder(root);
  // Two builds writing into one game data folder would spoil each other's
  // products, so the second is refused rather than queued behind the first
  // (two installations may share a folder).
  auto claim = claim_target_folder(root / platform::path_from_utf8(target));
  if (!claim)
    return std::unexpected("A build is already running for " + target + ".");

  std::optional<BuildLog> log;
  if (auto started = BuildLog::start(root, now_local()))
    log = std::move(*started);
  else
    diagnostics::log_native("Build log not written: " + started.error());
  if (!session.begin(claim->cancellation(), std::move(log)))
    return std::unexpected(std::string(build_already_running_text));

  BuildRequest request{std::make_shared<SessionEvents>(session, std::move(shell)),
                       std::move(root),
                       iso_path,
                       compile_binary,
                       std::move(target),
                       claim->cancellation()};
  // A thread that cannot be created escapes as an exception: the launcher's
  // panic. The claim then goes with the unstarted body.
  diagnostics::start_guarded_thread("build pipeline", [&session, request = std::move(request),
                                                       claim = std::move(*claim)]() mutable {
    run_build_pipeline(request);
    session.end();
    // Released before the shell handle, so whoever sees the handle let go
    // also sees the folder free again.
    claim.release();
    request.shell.reset();
  }).detach();
  return {};
}

}  // namespace velmoria::build
