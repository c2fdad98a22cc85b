// The updater: check, signed download, unpacking and hand-over.
#include "update/updater.hpp"

#include <system_error>
#include <utility>

#include "platform/rules/expected_chain.hpp"
#include "platform/system.hpp"
#include "platform/system_facts.hpp"
#include "platform/utf8_path.hpp"
#include "update/minisign.hpp"
#include "update/package_unpack.hpp"
#include "update/release_manifest.hpp"
#include "update/semantic_version.hpp"
#include "update/signed_version.hpp"

namespace velmoria::update {

// Finds a newer release, fetches and verifies its package in memory, then unpacks it and hands
// over to the new launcher. `check` walks the feed addresses, keeps a newer release in `pending_`
// and returns its handle. `download` and `install` look the update up by that handle and hold its
// busy mark while they run, so two of them cannot work on one update at once. A `download` must
// have succeeded before `install`, which takes the verified bytes from the kept update. Failures
// found here are returned as error texts rather than thrown.
std::string build_platform_key() {
  return std::string(platform::build_system()) + "-" + std::string(platform::build_architecture());
}

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

ordered_json notification(std::string_view event, ordered_json data) {
  ordered_json payload = ordered_json::object();
  payload["event"] = event;
  payload["data"] = std::move(data);
  return payload;
}

// An absent text becomes JSON null instead of a missing key, so the description has the same keys
// for every release.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// Marks an update busy for one download or installation.
class BusyGuard {
 public:
  // Tests and sets the mark under one lock; otherwise two threads could both see `busy` as false
  // and both go on. A second caller is refused at once rather than made to wait.
  static std::expected<BusyGuard, std::string> take(std::shared_ptr<PendingUpdate> update) {
    std::lock_guard lock(update->mutex);
    if (update->busy)
      return std::unexpected(std::string("The update is already being downloaded or installed"));
    update->busy = true;
    // The temporary guard is moved into the result while `lock` is still held. Its destructor must
    // find a null pointer by then, or it would lock the same mutex again and clear the mark just
    // set.
    return BusyGuard(std::move(update));
  }
  // Leaves the source with a null pointer, so of all the guards a mark passes through, the last
  // holder alone clears it.
  BusyGuard(BusyGuard&& other) noexcept : update_(std::move(other.update_)) {}
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  BusyGuard& operator=(BusyGuard&&) = delete;
  PendingUpdate* operator->() const { return update_.get(); }
  ~BusyGuard() {
    if (update_) {
      std::lock_guard lock(update_->mutex);
      update_->busy = false;
    }
  }

 private:
  explicit BusyGuard(std::shared_ptr<PendingUpdate> update) : update_(std::move(update)) {}
  std::shared_ptr<PendingUpdate> update_;
};

// The update kept under `handle`, marked busy while the guard lives.
std::expected<BusyGuard, std::string> take_pending(const PendingUpdates& pending,
                                                   std::uint64_t handle) {
  auto update = pending.find(handle);
  if (!update)
    return std::unexpected(unknown_handle_text(handle));
  // The guard owns a share of the update, so the update outlives a `release` of its handle while
  // work on it is still running.
  return BusyGuard::take(std::move(update));
}

}  // namespace

std::string unknown_handle_text(std::uint64_t handle) {
  return "No update is kept under the handle " + std::to_string(handle);
}

UpdaterEnvironment system_updater_environment(std::string user_agent) {
  UpdaterEnvironment environment;
  environment.http.user_agent = std::move(user_agent);
  // A failure here does not stop the updater from being built: the error text is kept in place of
  // the name, and `install` returns it. Checking and downloading work without the name.
  if (auto executable = platform::current_exe(); executable)
    environment.executable_name = platform::path_to_utf8(executable->filename());
  else
    environment.executable_name =
        std::unexpected("Cannot tell the running launcher's own path: " + executable.error());
  // The first argument is the program path and is left out. The list is tested first because
  // `begin() + 1` is not valid on an empty one.
  auto arguments = platform::command_line_arguments();
  if (!arguments.empty())
    environment.forwarded_arguments.assign(arguments.begin() + 1, arguments.end());
  environment.hand_over = system_hand_over_effects();
  return environment;
}

// `http_` is built from the member `environment_`, since the parameter has been moved from by
// then. This relies on `environment_` being declared before `http_` in the class.
Updater::Updater(UpdaterSettings settings, UpdaterEnvironment environment)
    : settings_(std::move(settings)),
      environment_(std::move(environment)),
      http_(environment_.http) {}

std::expected<ordered_json, std::string> Updater::check() {
  // All addresses are checked before the first request, so one insecure address refuses the whole
  // check, even when it is last in the list.
  for (const std::string& url : settings_.feed_urls) {
    if (!is_https_address(url))
      return std::unexpected(std::string(insecure_endpoint));
  }
  const auto current = parse_version(strip_version_prefix(settings_.current_version));
  if (!current) {
    return std::unexpected("The launcher's own version \"" + settings_.current_version +
                           "\" is not a semantic version");
  }

  // Holds the latest error text while the feeds are tried in order. It is returned only if no feed
  // gives a manifest; a later feed that does makes earlier failures irrelevant.
  std::optional<std::string> remembered;
  std::optional<ReleaseManifest> manifest;
  for (const std::string& url : settings_.feed_urls) {
    std::string body;
    const std::uint64_t limit = environment_.manifest_limit;
    const std::string too_large =
        "The release JSON from " + url + " is larger than " + std::to_string(limit) + " bytes";
    HttpBodyReader reader{
        .on_head = [&](const HttpResponseHead& head) -> std::expected<bool, std::string> {
          // These statuses are no error at this point: the loop reads the status after the
          // request, to end with null on 204 or to try the next address.
          if (!is_success(head.status) || head.status == 204)
            return false;
          if (head.content_length && *head.content_length > limit)
            return std::unexpected(too_large);
          return true;
        },
        .on_data = [&](std::string_view piece) -> std::expected<void, std::string> {
          // Counts the bytes that really arrive, as the length may not be announced. The test
          // comes before the append, so `body` never grows past the limit: with the default,
          // 1048576 bytes pass and one more is refused.
          if (body.size() + piece.size() > limit)
            return std::unexpected(too_large);
          body.append(piece);
          return {};
        },
    };
    const auto response =
        http_.get({url, {{"Accept", "application/json"}}, environment_.timeout}, reader);
    if (!response) {
      remembered = response.error();
      continue;
    }
    // A 204 is a full answer, "no update", and ends the check without asking the feeds after it.
    if (response->status == 204)
      return ordered_json(nullptr);
    // A failure status leaves no text behind. If the first feed times out and the second answers
    // 404, the timeout is reported; if both answer 404, the result is `no_valid_release`.
    if (!is_success(response->status))
      continue;
    auto parsed = parse_release_manifest(body);
    if (!parsed) {
      remembered = "Invalid release JSON from " + url + ": " + parsed.error();
      continue;
    }
    manifest = std::move(*parsed);
    break;
  }
  if (!manifest)
    return std::unexpected(remembered.value_or(std::string(no_valid_release)));

  // An equal version counts as no update too: 1.4.0 announced to 1.4.0 compares as 0. The package
  // is chosen only after this, so a release that is not newer never fails for lacking this
  // platform.
  if (compare_versions(manifest->parsed_version, *current) <= 0)
    return ordered_json(nullptr);
  auto package = choose_package(*manifest, settings_.platform_key);
  if (!package)
    return std::unexpected(package.error());

  auto update = std::make_shared<PendingUpdate>();
  // Copied, not moved: the description below still reads the local manifest and finally moves its
  // raw JSON out, which leaves the kept copy whole.
  update->manifest = *manifest;
  update->package = std::move(*package);
  const std::uint64_t handle = pending_.add(update);

  ordered_json description = ordered_json::object();
  description["rid"] = handle;
  description["currentVersion"] = settings_.current_version;
  description["version"] = manifest->version;
  description["date"] = optional_text(manifest->pub_date);
  description["body"] = optional_text(manifest->notes);
  description["rawJson"] = std::move(manifest->raw);
  return description;
}

// Gathers the package in memory, reporting progress on the calling thread, and stores it in the
// update only after the signature, version and file name checks have passed. On failure,
// `verified_package` is left as it was.
std::expected<void, std::string> Updater::download(std::uint64_t handle,
                                                   const ProgressSink& progress) {
  auto update = take_pending(pending_, handle);
  if (!update)
    return std::unexpected(update.error());

  // Everything needed to verify is checked before a byte is fetched.
  if (settings_.public_key.empty())
    return std::unexpected(std::string(no_public_key));
  const auto key = decode_public_key(settings_.public_key);
  if (!key)
    return std::unexpected(key.error());
  const PackageSource& package = (*update)->package;
  const auto signature = decode_signature(package.signature);
  if (!signature)
    return std::unexpected(signature.error());
  // This address comes from the manifest, not from the settings, so the test of the feed addresses
  // in `check` does not cover it.
  if (!is_https_address(package.url)) {
    return std::unexpected("The update package address must use a secure protocol like `https`: " +
                           package.url);
  }
  const auto file_name = file_name_in_address(package.url);
  if (!file_name)
    return std::unexpected(file_name.error());

  std::string body;
  std::uint64_t unreported = 0;
  const std::uint64_t limit = environment_.package_limit;
  const std::string too_large =
      "The update package is larger than the limit of " + std::to_string(limit) + " bytes";
  // Reports the bytes gathered since the last report and starts again from zero. With nothing
  // gathered it stays silent, so no Progress of length 0 is sent.
  const auto report_piece = [&] {
    if (unreported == 0)
      return;
    ordered_json data = ordered_json::object();
    data["chunkLength"] = unreported;
    progress(notification("Progress", std::move(data)));
    unreported = 0;
  };
  HttpBodyReader reader{
      .on_head = [&](const HttpResponseHead& head) -> std::expected<bool, std::string> {
        if (!is_success(head.status))
          return std::unexpected("Download request failed with status: " +
                                 std::to_string(head.status));
        if (head.content_length && *head.content_length > limit)
          return std::unexpected(too_large);
        ordered_json data = ordered_json::object();
        if (head.content_length)
          data["contentLength"] = *head.content_length;
        progress(notification("Started", std::move(data)));
        return true;
      },
      .on_data = [&](std::string_view piece) -> std::expected<void, std::string> {
        if (body.size() + piece.size() > limit)
          return std::unexpected(too_large);
        body.append(piece);
        unreported += piece.size();
        // With the default of 65536, two pieces of 40000 bytes give one Progress of 80000: the
        // first stays below the mark, the second passes it.
        if (unreported >= environment_.progress_piece)
          report_piece();
        return {};
      },
  };
  const auto response = http_.get(
      {package.url, {{"Accept", "application/octet-stream"}}, environment_.timeout}, reader);
  if (!response)
    return std::unexpected(response.error());
  // Sends the remainder that did not reach `progress_piece`, so the reported lengths add up to the
  // whole body before Finished.
  report_piece();
  // Finished marks the end of the transfer, not of the checks: these follow, and the call can
  // still return an error after it.
  progress(notification("Finished", ordered_json::object()));

  // Only once the signature holds is the trusted comment known to be the
  // maintainer's. The manifest is not signed: without both fields a package
  // signed for another release, or for another platform's file of this one,
  // would pass.
  const std::string_view trusted_comment = signature->trusted_comment;
  // The chain stops at the first error, so the version and file fields are not looked at unless
  // the signature over `body` holds.
  const auto verified =
      verify_signature(*key, *signature, body) | platform::and_then([&] {
        return check_signed_version(trusted_comment, (*update)->manifest.version);
      }) |
      platform::and_then([&] { return check_signed_file(trusted_comment, *file_name); });
  if (!verified)
    return verified;
  // Declared after `update`, so it is destroyed first: the mutex is free again when the guard's
  // destructor locks it to clear the busy mark.
  std::lock_guard lock((*update)->mutex);
  (*update)->verified_package = std::move(body);
  return {};
}

// Needs an earlier successful `download`. The stored bytes are not cleared here, so after a failed
// unpacking or hand-over the same handle can be installed again without a new download.
std::expected<void, std::string> Updater::install(std::uint64_t handle) {
  auto update = take_pending(pending_, handle);
  if (!update)
    return std::unexpected(update.error());
  {
    std::lock_guard lock((*update)->mutex);
    if (!(*update)->verified_package)
      return std::unexpected(std::string("The update has not been downloaded yet"));
  }
  if (!environment_.executable_name)
    return std::unexpected(environment_.executable_name.error());

  fs::path temp_root = environment_.temp_root;
  if (temp_root.empty()) {
    std::error_code error;
    // The overload with an error code reports failure through `error` instead of throwing, which
    // lets it be returned as text like the others.
    temp_root = fs::temp_directory_path(error);
    if (error) {
      return std::unexpected("Cannot find the temporary folder: " + error.message());
    }
  }
  // The busy mark keeps the verified bytes in place while they are read.
  const std::string& verified = *(*update)->verified_package;
  return unpack_package(verified,
                        {temp_root, settings_.application_name, (*update)->manifest.version,
                         *environment_.executable_name, environment_.unpacked_limit}) |
         platform::and_then([this](const UnpackedPackage& unpacked) {
           return hand_over(unpacked.executable,
                            hand_over_arguments(environment_.forwarded_arguments,
                                                environment_.forward_arguments),
                            environment_.hand_over);
         });
}

// Each step takes and drops its own busy mark, so the update is not marked between the two.
// `install` is skipped when `download` fails.
std::expected<void, std::string> Updater::download_and_install(std::uint64_t handle,
                                                               const ProgressSink& progress) {
  return download(handle, progress) | platform::and_then([&] { return install(handle); });
}

std::expected<void, std::string> Updater::release(std::uint64_t handle) {
  if (!pending_.release(handle))
    return std::unexpected(unknown_handle_text(handle));
  return {};
}

}  // namespace velmoria::update
