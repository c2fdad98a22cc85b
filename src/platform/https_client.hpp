// GET over HTTPS (posix/https_client_curl.cpp, win32/https_client_winhttp.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoria::platform {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // The whole transfer; none: only the connection attempt and stalls are bounded.
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // as announced; none when not announced
};

// How the caller takes a response. `on_head` runs once, before any of the body:
// true reads the body, false ends the transfer there (not a failure), an error
// text ends it as a failure. `on_data` gets every piece of the body in order;
// an error text ends the transfer as a failure.
struct HttpBodyReader {
  std::function<std::expected<bool, std::string>(const HttpResponseHead&)> on_head;
  std::function<std::expected<void, std::string>(std::string_view piece)> on_data;
};

struct HttpClientOptions {
  std::string user_agent;
  // Tests only: trust exactly the certificates in this PEM file instead of the
  // system's. Never set by the launcher itself.
  std::optional<std::filesystem::path> test_only_trusted_certificates;
};

// GET over HTTPS: libcurl on Linux, WinHTTP (the system's TLS and certificate
// store) on Windows. Redirects are followed, to HTTPS addresses only; the
// peer's certificate and name are always checked. A connection attempt
// may take 30 s, and a transfer fails once nothing has arrived for 60 s.
// Usable from any thread.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);

  // The final response's head once the transfer has ended as the reader
  // wanted. Errors: a transport failure as "Network request to <url> failed:
  // <cause>", or the text a reader returned.
  std::expected<HttpResponseHead, std::string> get(const HttpRequest& request,
                                                   const HttpBodyReader& reader) const;

 private:
  HttpClientOptions options_;
};

// True for an address that begins with "https://", letter case ignored.
bool is_https_address(std::string_view url);

}  // namespace velmoria::platform
