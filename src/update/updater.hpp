// The update component and what it takes from the world.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/hand_over.hpp"
#include "update/http_client.hpp"
#include "update/package_unpack.hpp"
#include "update/pending_updates.hpp"

namespace velmoria::update {

// The one platform key this build looks for in a manifest, "linux-x86_64" say.
std::string build_platform_key();

inline constexpr std::string_view insecure_endpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view no_valid_release =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view no_public_key =
    "This launcher was built without an update public key, so it cannot verify an update";

// What the application configuration gives the updater.
struct UpdaterSettings {
  std::vector<std::string> feed_urls;
  std::string public_key;  // Base64 of the minisign public-key file; empty: cannot verify
  std::string current_version;
  std::string application_name;  // names the unpacking folder
  std::string platform_key = build_platform_key();
};

// Everything the updater takes from the world, so tests can stand in for it.
struct UpdaterEnvironment {
  HttpClientOptions http;
  // Where packages are unpacked; empty: the system's temporary folder.
  std::filesystem::path temp_root;
  // The running launcher's file name, or why it is not known.
  std::expected<std::string, std::string> executable_name = std::string();
  // This process's arguments after its program path, forwarded after "/ARGS".
  std::vector<std::string> forwarded_arguments;
  bool forward_arguments = true;
  HandOverEffects hand_over;
  std::uint64_t manifest_limit = 1024 * 1024;
  std::uint64_t package_limit = 512ull * 1024 * 1024;
  std::uint64_t unpacked_limit = unpacked_size_limit;
  // Progress pieces are gathered up to this size before they are reported.
  std::uint64_t progress_piece = 64 * 1024;
  // Each request's whole transfer; none by default.
  std::optional<std::chrono::milliseconds> timeout;
};

// The real world: our user agent, the running executable's name, this
// process's arguments and the system hand-over.
UpdaterEnvironment system_updater_environment(std::string user_agent);

// A download's notifications, in order: {"event":"Started","data":{"contentLength"}}
// (the length left out when not announced), {"event":"Progress","data":{"chunkLength"}}
// per piece, {"event":"Finished","data":{}}.
using ProgressSink = std::function<void(const nlohmann::ordered_json& notification)>;

// The update component: release check, signed download, unpacking and
// hand-over. Callable from any thread; each call blocks until it is done.
class Updater {
 public:
  Updater(UpdaterSettings settings, UpdaterEnvironment environment);

  // null when no newer release is announced, else the update description
  // {rid, currentVersion, version, date, body, rawJson}, kept under `rid`.
  std::expected<nlohmann::ordered_json, std::string> check();

  // Downloads and verifies the package of a found update, checks that its
  // signature names the announced version, and keeps it with the update.
  // Nothing is written to disk.
  std::expected<void, std::string> download(std::uint64_t handle, const ProgressSink& progress);

  // Unpacks the downloaded package and hands over to its launcher, which ends
  // this process; returns only on failure (or in tests).
  std::expected<void, std::string> install(std::uint64_t handle);

  std::expected<void, std::string> download_and_install(std::uint64_t handle,
                                                        const ProgressSink& progress);

  // Forgets a kept update.
  std::expected<void, std::string> release(std::uint64_t handle);

 private:
  UpdaterSettings settings_;
  UpdaterEnvironment environment_;
  HttpClient http_;
  PendingUpdates pending_;
};

std::string unknown_handle_text(std::uint64_t handle);

}  // namespace velmoria::update
