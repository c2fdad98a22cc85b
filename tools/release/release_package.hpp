// The release tool's work: the package, its signature and the manifest from the stage.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/update_self_copy.hpp"
#include "update/package_unpack.hpp"

namespace velmoria::release {

// What goes into a release: the staged installation's launcher and the folders
// and files the update self-copy brings into an installation.
struct ReleaseRequest {
  std::filesystem::path stage;
  std::string version;  // a semantic version; a leading "v" is dropped
  std::string notes;
  std::string pub_date;              // RFC 3339; empty: now
  std::string base_url;              // the https folder the release's files are published in
  std::filesystem::path secret_key;  // minisign secret key of the maintainer
  std::filesystem::path public_key;  // its public key, to check the signature made
  std::filesystem::path output;      // created when missing; existing files are never replaced
  // One of release_platforms; it decides the launcher's name and how the
  // updater will look for it.
  std::string platform_key;
  std::string minisign = "minisign";
};

// A platform a release can be made for: its key in the manifest, the name of
// its launcher at the top of the stage, and how its updater unpacks packages.
// Some platforms' launchers need files of their own beside them in the stage.
struct ReleasePlatform {
  std::string_view key;
  std::string_view executable_name;
  update::PackageRules rules;
  std::span<const std::string_view> required_files;
};
inline constexpr ReleasePlatform release_platforms[] = {
    {"linux-x86_64", "velmoria-launcher", update::linux_package_rules, {}},
    {"windows-x86_64", "velmoria-launcher.exe", update::windows_package_rules,
     app::windows_package_files},
};
std::optional<ReleasePlatform> find_release_platform(std::string_view key);

struct ReleaseFiles {
  std::filesystem::path package;
  std::filesystem::path signature;
  std::filesystem::path manifest;
  std::string public_key_base64;  // what VELMORIA_UPDATE_PUBLIC_KEY must be for this key
};

// Makes the package, signs it with minisign (which asks for the key's password
// when it has one) with the release's version in the trusted comment, checks
// the signature and that the package unpacks as the updater unpacks it, and
// writes latest.json. On failure nothing is left in
// `output` that was not there before.
std::expected<ReleaseFiles, std::string> make_release(const ReleaseRequest& request);

// One entry of the package: a path in the archive and where it comes from.
struct PackageEntry {
  std::string name;  // "/"-separated; folders end with "/"
  std::filesystem::path source;
  bool directory = false;
  std::uint32_t mode = 0;  // permission bits
};

// The launcher first, then each package folder (its contents in name order)
// and each package file the stage holds. Links and special files are refused:
// the updater would refuse a package holding them. The launcher must be an
// executable of the platform: its first bytes are the platform's executable
// signature, and outside Windows it has its execute bit. The platform's
// required files must be beside it.
std::expected<std::vector<PackageEntry>, std::string> collect_package_entries(
    const std::filesystem::path& stage, const ReleasePlatform& platform);

// Writes a new ZIP archive at `path` with the entries' Unix modes.
std::expected<void, std::string> write_package(const std::filesystem::path& path,
                                               const std::vector<PackageEntry>& entries);

// "velmoria-launcher-<version>-<platform>.zip"
std::string package_file_name(std::string_view version, std::string_view platform_key);

// latest.json: version, notes, pub_date and the platform's url and signature.
nlohmann::ordered_json release_manifest(std::string_view version, std::string_view notes,
                                        std::string_view pub_date, std::string_view platform_key,
                                        std::string_view url, std::string_view signature_base64);

// The current time in UTC as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_rfc3339();

}  // namespace velmoria::release
