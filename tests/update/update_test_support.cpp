// Test signing keys, zip archives and certificates for the update tests.
#include "update/update_test_support.hpp"

#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/files.hpp"
#include "update/minisign.hpp"
#include "update/signed_version.hpp"

namespace velmoria::testing {
namespace {

namespace fs = std::filesystem;

// Builds real inputs for the update tests: signed packages, zip archives, certificates and a
// running HTTPS server. Signing works on raw bytes held in strings, which this helper makes from
// byte arrays, and the results become minisign text files through Base64. The server object first
// writes its certificate and route table into its own folder, then starts a Python process that
// shares that folder, and tests change answers by rewriting the table. Helpers throw when a tool
// or library step they check fails, so a broken setup is not mistaken for an updater result.
std::string bytes_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The length output may be null because an Ed25519 signature always has crypto_sign_BYTES bytes.
std::string sign_detached(std::string_view message, const std::array<std::uint8_t, 64>& secret) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret.data());
  return bytes_text(signature.data(), signature.size());
}

}  // namespace

TestSigningKey::TestSigningKey() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure and several keys can be made in one process.
  if (sodium_init() < 0)
    throw std::runtime_error("sodium_init failed");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  // The key id is random and not derived from the key. It only links a signature to a public key,
  // so both files must carry the same eight bytes.
  randombytes_buf(key_id.data(), key_id.size());
}

std::string TestSigningKey::public_key_file() const {
  // The encoded line holds 2 + 8 + 32 = 42 bytes: algorithm, key id and public key.
  const std::string key = "Ed" + bytes_text(key_id.data(), key_id.size()) +
                          bytes_text(public_key_.data(), public_key_.size());
  return "untrusted comment: minisign public key " + update::key_id_text(key_id) + "\n" +
         update::encode_base64(key) + "\n";
}

// Base64 is applied twice here: the key line inside the file is already encoded, and then the
// whole file, comment line included, is encoded again.
std::string TestSigningKey::public_key_base64() const {
  return update::encode_base64(public_key_file());
}

std::string TestSigningKey::signature_file(std::string_view content,
                                           const SignOptions& options) const {
  std::string message(content);
  if (options.prehashed) {
    // The prehashed form signs the 64-byte BLAKE2b hash of the content instead of the content. The
    // "ED" or "Ed" written below must agree with this choice, or a verifier checks the signature
    // over the wrong bytes.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    message = bytes_text(hash.data(), hash.size());
  }
  const std::string signature = sign_detached(message, secret_key_);
  // The second signature covers the raw 64 signature bytes followed by the trusted comment without
  // its label or line end. Changing the comment, and with it the signed file name or version,
  // therefore breaks it.
  const std::string global = sign_detached(signature + options.trusted_comment, secret_key_);
  return "untrusted comment: signature from minisign secret key\n" +
         update::encode_base64(std::string(options.prehashed ? "ED" : "Ed") +
                               bytes_text(key_id.data(), key_id.size()) + signature) +
         "\ntrusted comment: " + options.trusted_comment + "\n" + update::encode_base64(global) +
         "\n";
}

std::string TestSigningKey::signature_base64(std::string_view content, std::string_view version,
                                             std::string_view file_name) const {
  // Only the comment is set, so `prehashed` keeps its default of true.
  return update::encode_base64(signature_file(
      content,
      {.trusted_comment = update::release_trusted_comment(1700000000, file_name, version)}));
}

std::string make_zip(const std::vector<ZipEntry>& entries, bool stored) {
  TempDir folder;
  const fs::path file = folder / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive)
    throw std::runtime_error("zip_open failed");
  for (const ZipEntry& entry : entries) {
    zip_int64_t index = -1;
    // A name ending in a slash becomes a folder entry, and its `content` is ignored.
    if (entry.name.ends_with('/')) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close,
      // so `entries` must stay unchanged until then.
      zip_source_t* source =
          zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // A successful zip_file_add takes over the source; after a failure it still belongs to this
      // function and has to be freed here.
      if (index < 0)
        zip_source_free(source);
      else if (stored)
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0)
      throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(archive));
    // The Unix mode sits in the upper 16 bits of the external attributes: 0100755 is 0x81ED and is
    // stored as 0x81ED0000.
    if (entry.unix_mode) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       *entry.unix_mode << 16);
    } else {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS,
                                       entry.name.ends_with('/') ? 0x10 : 0);
    }
  }
  if (zip_close(archive) != 0)
    throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(archive));
  return read_text(file);
}

std::string with_declared_size(std::string archive, std::string_view name, std::uint32_t size) {
  // Zip numbers are little-endian: the bytes 0B 00 read as 11. at() throws if a damaged archive
  // would lead past its end.
  const auto read16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(archive.at(at))) |
           static_cast<std::size_t>(static_cast<unsigned char>(archive.at(at + 1))) << 8;
  };
  const auto write32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      archive.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // Local header: size at 22, name length at 26, name at 30; central
  // directory record: size at 24, name length at 28, name at 46.
  struct Header {
    std::string_view signature;
    std::size_t size_at, name_length_at, name_at;
  };
  int changed = 0;
  for (const Header& header : {Header{std::string_view("PK\x03\x04", 4), 22, 26, 30},
                               Header{std::string_view("PK\x01\x02", 4), 24, 28, 46}}) {
    // The signature bytes can also turn up inside entry data, so a hit counts only if the name at
    // its expected place matches. The search resumes one byte later, whether or not the hit
    // counted.
    for (auto at = archive.find(header.signature); at != std::string::npos;
         at = archive.find(header.signature, at + 1)) {
      if (at + header.name_at > archive.size())
        continue;
      const std::size_t length = read16(at + header.name_length_at);
      if (std::string_view(archive).substr(at + header.name_at, length) == name) {
        write32(at + header.size_at, size);
        ++changed;
      }
    }
  }
  // One local header and one central record make 2. A missing entry gives 0 and a name used twice
  // gives 4, and both are refused.
  if (changed != 2)
    throw std::runtime_error("the archive does not hold the entry " + std::string(name) + " once");
  return archive;
}

TestCertificate make_test_certificate(const fs::path& folder) {
  // The paths are fixed first and then handed to openssl, which writes both files. "-nodes" leaves
  // the key without a passphrase, so the server can load it unattended, and the IP entry in
  // subjectAltName is what clients compare with the address 127.0.0.1.
  TestCertificate made{folder / "certificate.pem", folder / "key.pem"};
  platform::SpawnRequest request;
  request.program = "openssl";
  request.arguments = {"req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       made.key.string(),
                       "-out",
                       made.certificate.string(),
                       "-days",
                       "2",
                       "-subj",
                       "/CN=127.0.0.1",
                       "-addext",
                       "subjectAltName=IP:127.0.0.1"};
  const Finished finished = run_to_end(request);
  if (!finished.status.success())
    throw std::runtime_error("openssl could not make a certificate: " + finished.err);
  return made;
}

// `folder_` is declared before `certificate_` and so exists when the certificate is made in it;
// swapping the two members would break this.
FeedServer::FeedServer() : certificate_(make_test_certificate(folder_.path())) {
  write_routes();
  platform::SpawnRequest request;
  request.program = "python3";
  request.arguments = {std::string(VELMORIA_UPDATE_TEST_DIR) + "/https_feed_server.py",
                       "--cert",
                       certificate_.certificate.string(),
                       "--key",
                       certificate_.key.string(),
                       "--routes",
                       (folder_ / "routes.json").string(),
                       "--log",
                       (folder_ / "requests.jsonl").string()};
  request.stdout_stream = platform::Stdio::pipe();
  request.stdin_stream = platform::Stdio::null();
  auto child = platform::spawn(request);
  if (!child)
    throw std::runtime_error("cannot start the feed server: " + child.error());
  child_ = std::move(*child);
  std::string line;
  char c = 0;
  // Reading single bytes up to the line end blocks until the server has reported its port, so
  // tests cannot connect too early. End of stream before that means the process has ended.
  while (line.find('\n') == std::string::npos) {
    auto read = child_.stdout_pipe->read(std::span<char>(&c, 1));
    if (!read || *read == 0)
      throw std::runtime_error("the feed server ended before it listened");
    line += c;
  }
  if (!line.starts_with("PORT "))
    throw std::runtime_error("the feed server said: " + line);
  // For "PORT 40123" plus its line end, the text from position 5 is the number, and stoi stops at
  // the line end.
  port_ = std::stoi(line.substr(5));
}

FeedServer::~FeedServer() {
  (void)child_.kill();
  (void)child_.wait();
}

std::string FeedServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FeedServer::route(const std::string& path, nlohmann::json route) {
  routes_[path] = std::move(route);
  write_routes();
}

void FeedServer::serve_file(const std::string& path, std::string_view content,
                            nlohmann::json extra) {
  // Each call gets a fresh file, "served-1", "served-2" and so on, so new content never overwrites
  // a file that an earlier route still names. A "file" key in `extra` is replaced.
  const fs::path file = folder_ / ("served-" + std::to_string(++files_));
  write_text(file, content);
  extra["file"] = file.string();
  route(path, std::move(extra));
}

// The table is written beside the real file and then renamed over it, so the server reads either
// the old table or the new one, never half of one.
void FeedServer::write_routes() const {
  const fs::path temporary = folder_ / "routes.json.new";
  write_text(temporary, routes_.dump());
  fs::rename(temporary, folder_ / "routes.json");
}

// The log is read again on each call, so a result is a snapshot and later requests need another
// call.
std::vector<nlohmann::json> FeedServer::requests() const {
  std::vector<nlohmann::json> requests;
  std::istringstream lines(read_text(folder_ / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);)
    requests.push_back(nlohmann::json::parse(line));
  return requests;
}

std::vector<std::string> FeedServer::requested_paths() const {
  std::vector<std::string> paths;
  for (const auto& request : requests())
    paths.push_back(request["path"].get<std::string>());
  return paths;
}

int closed_port() {
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which lets the system pick a free one; getsockname then tells which it was,
  // in network byte order.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(socket_fd);  // bound but never listening, then closed: connections are refused
  return port;
}

std::string read_bytes(const fs::path& path) {
  auto content = platform::read_file(path);
  if (!content)
    throw std::runtime_error("cannot read " + path.string() + ": " + content.error());
  return std::move(*content);
}

std::string probe_executable_bytes() {
  return read_bytes(VELMORIA_PROCESS_PROBE);
}

}  // namespace velmoria::testing
