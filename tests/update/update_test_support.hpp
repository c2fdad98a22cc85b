// What the update tests share: signing keys, zip archives, a local HTTPS feed server.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace velmoria::testing {

// A minisign key pair made with libsodium when the test runs, writing the same
// files the minisign tool writes.
class TestSigningKey {
 public:
  TestSigningKey();

  std::string public_key_file() const;
  // The configured form: Base64 of the public-key file.
  std::string public_key_base64() const;

  struct SignOptions {
    bool prehashed = true;  // "ED"; false: the legacy "Ed" over the raw content
    std::string trusted_comment = "timestamp:1700000000\tfile:package.zip";
  };
  std::string signature_file(std::string_view content, const SignOptions& options) const;
  std::string signature_file(std::string_view content) const { return signature_file(content, {}); }
  // The form a manifest carries: Base64 of the signature file, with the trusted
  // comment the release tool writes for `version` and the package `file_name`.
  std::string signature_base64(std::string_view content, std::string_view version,
                               std::string_view file_name = "package.zip") const;

  std::array<std::uint8_t, 8> key_id{};

 private:
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

// One entry of a test archive. `unix_mode` sets the entry's Unix type and
// permission bits (0100755, 0120777 for a link, ...); without it the entry
// carries DOS attributes only.
struct ZipEntry {
  std::string name;
  std::string content;
  std::optional<std::uint32_t> unix_mode;
};
// Compressed, unless `stored` asks for the bytes as they are.
std::string make_zip(const std::vector<ZipEntry>& entries, bool stored = false);

// The archive with the uncompressed size that the entry `name` declares, in
// its local header and its central directory record, changed to `size`.
std::string with_declared_size(std::string archive, std::string_view name, std::uint32_t size);

// A throwaway certificate for 127.0.0.1, made with openssl in `folder`.
struct TestCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};
TestCertificate make_test_certificate(const std::filesystem::path& folder);

// The HTTPS server of https_feed_server.py on 127.0.0.1 with a certificate
// made for it, stopped with the object.
class FeedServer {
 public:
  FeedServer();
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string url(std::string_view path) const;
  // Sets what `path` answers (see the server script for the route's keys).
  void route(const std::string& path, nlohmann::json route);
  // Serves `content` from a file; `extra` adds route keys ("no_length", ...).
  void serve_file(const std::string& path, std::string_view content,
                  nlohmann::json extra = nlohmann::json::object());
  // Every request so far, oldest first: {path, headers}.
  std::vector<nlohmann::json> requests() const;
  std::vector<std::string> requested_paths() const;
  const std::filesystem::path& certificate() const { return certificate_.certificate; }

 private:
  void write_routes() const;

  TempDir folder_;
  TestCertificate certificate_;
  nlohmann::json routes_ = nlohmann::json::object();
  int files_ = 0;
  platform::Child child_;
  int port_ = 0;
};

// A whole file, read in large pieces (read_text is slow for big files).
std::string read_bytes(const std::filesystem::path& path);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// The bytes of a small real executable (the process probe).
std::string probe_executable_bytes();

}  // namespace velmoria::testing
