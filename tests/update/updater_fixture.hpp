// An updater against a local HTTPS feed with its own signing key, for the updater tests.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "update/update_test_support.hpp"
#include "update/updater.hpp"

namespace velmoria::update {

// An updater of version 0.1.2 against a local HTTPS feed, with a signing key
// of its own, unpacking into a temporary folder and a hand-over that only
// records what it was asked to do.
class UpdaterFixture : public ::testing::Test {
 protected:
  struct HandOverCall {
    std::filesystem::path program;
    std::vector<std::string> arguments;
  };

  UpdaterSettings settings(std::vector<std::string> feed_urls) const {
    UpdaterSettings made;
    made.feed_urls = std::move(feed_urls);
    made.public_key = key.public_key_base64();
    made.current_version = "0.1.2";
    made.application_name = "Velmoria Launcher";
    made.platform_key = "linux-x86_64";
    return made;
  }

  UpdaterEnvironment environment() {
    UpdaterEnvironment made;
    made.http.user_agent = "velmoria-launcher/0.1.2 (linux-x86_64)";
    made.http.test_only_trusted_certificates = server.certificate();
    made.temp_root = temp.path();
    made.executable_name = std::string("velmoria-launcher");
    made.forwarded_arguments = {"--debug"};
    made.hand_over.start =
        [this](const std::filesystem::path& program,
               const std::vector<std::string>& arguments) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      hand_overs.push_back({program, arguments});
      return {};
    };
    made.hand_over.exit_process = [this](int code) {
      std::lock_guard lock(mutex);
      exit_codes.push_back(code);
    };
    made.timeout = std::chrono::seconds(60);
    return made;
  }

  Updater updater_for(std::vector<std::string> feed_urls) {
    return Updater(settings(std::move(feed_urls)), environment());
  }

  // A manifest announcing `version` with this build's platform entry, whose
  // package is signed as `signed_version` (by default the announced one) and
  // as the file `signed_file` (by default the one its address names).
  nlohmann::ordered_json manifest(std::string_view version, std::string_view package_path,
                                  std::string_view package_content,
                                  std::optional<std::string_view> signed_version = {},
                                  std::optional<std::string_view> signed_file = {}) const {
    nlohmann::ordered_json made = {
        {"version", version}, {"notes", "New things."}, {"pub_date", "2024-05-01T12:30:00Z"}};
    const std::string_view named_file = package_path.substr(package_path.rfind('/') + 1);
    made["platforms"]["linux-x86_64"] = {
        {"signature", key.signature_base64(package_content, signed_version.value_or(version),
                                           signed_file.value_or(named_file))},
        {"url", server.url(package_path)}};
    return made;
  }

  // Serves a signed package and a manifest for it at /latest.json; returns the
  // feed URL.
  std::string publish(std::string_view version, const std::string& package) {
    server.serve_file("/package.zip", package);
    server.serve_file("/latest.json", manifest(version, "/package.zip", package).dump());
    return server.url("/latest.json");
  }

  velmoria::testing::FeedServer server;
  velmoria::testing::TestSigningKey key;
  velmoria::testing::TempDir temp;
  std::mutex mutex;
  std::vector<HandOverCall> hand_overs;
  std::vector<int> exit_codes;
};

// The package a release holds: the launcher beside a scripts folder.
inline std::string release_package() {
  return velmoria::testing::make_zip({
      {"velmoria-launcher",
       std::string("\x7F"
                   "ELF",
                   4) +
           " new launcher",
       0100755},
      {"scripts/run-usa.ps1", "param()", 0100644},
      {"README.md", "new readme", 0100644},
  });
}

}  // namespace velmoria::update
