// The WinHTTP client's own rules, against servers on this machine: nothing
// here needs the network or a certificate the system trusts.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "platform/https_client.hpp"

namespace velmoria::platform {
namespace {

// A TCP server on 127.0.0.1 that accepts connections and plays one part:
// answer in plain text, or hold the connection open and say nothing.
class LocalServer {
 public:
  enum class Part { plain_http, silent };

  // By the time the constructor returns the socket is listening, so a client may connect even if
  // the thread has not reached accept yet.
  explicit LocalServer(Part part) : part_(part) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in address is still 0, which lets the system pick a free one; getsockname then
    // fills in the number, and ntohs turns it into host byte order for the URL.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. The flag ends the silent loop, closing the listener makes a blocked accept
  // return, and only then can the join finish. Winsock is released last, when no thread uses a
  // socket any more.
  ~LocalServer() {
    stopping_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  std::string url(const std::string& scheme = "https") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/latest.json";
  }

 private:
  // Serves one connection at a time. In the silent part the first connection occupies the thread
  // until the server is destroyed.
  void serve() {
    while (!stopping_) {
      const SOCKET connection = accept(listener_, nullptr, nullptr);
      if (connection == INVALID_SOCKET)
        return;
      if (part_ == Part::plain_http) {
        char request[4096];
        recv(connection, request, sizeof request, 0);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // One byte less than the array, so the literal's closing NUL is not sent as part of the
        // answer.
        send(connection, answer, sizeof answer - 1, 0);
      } else {
        while (!stopping_)
          Sleep(20);
      }
      closesocket(connection);
    }
  }

  Part part_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  // Written by the destructor's thread and read by the serving thread, hence atomic.
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// The result starts out as a success with an empty head, because std::expected default-constructs
// its value. It means something only after get has assigned it.
struct Outcome {
  std::expected<HttpResponseHead, std::string> result;
  bool head_seen = false;
  std::string body;
};

Outcome get(const HttpRequest& request,
            HttpClientOptions options = {"velmoria-test/1", std::nullopt}) {
  Outcome outcome;
  // Both callbacks write into outcome by reference, so a test can tell whether a head or any body
  // bytes were handed over even when the request failed.
  HttpBodyReader reader{[&](const HttpResponseHead&) -> std::expected<bool, std::string> {
                          outcome.head_seen = true;
                          return true;
                        },
                        [&](std::string_view piece) -> std::expected<void, std::string> {
                          outcome.body.append(piece);
                          return {};
                        }};
  outcome.result = HttpClient(std::move(options)).get(request, reader);
  return outcome;
}

// The prefix is checked first, so cutting it off with substr stays within the text. What remains
// needs a message and a five-digit code starting with 1, such as "(os error 12029)"; the client's
// own refusals carry no code and do not match.
bool is_transport_failure(const std::string& text, const std::string& url) {
  static const std::regex form(R"(.+ \(os error 1[0-9]{4}\)$)");
  const std::string prefix = "Network request to " + url + " failed: ";
  return text.starts_with(prefix) && std::regex_match(text.substr(prefix.size()), form);
}

TEST(WinHttpClient, RefusesWhatItCannotDoSafelyBeforeConnecting) {
  // Names under .invalid never resolve, so a client that tried to connect would report a system
  // error. The exact cause text shows that the refusal came before that.
  const struct {
    HttpRequest request;
    HttpClientOptions options;
    std::string cause;
  } cases[] = {
      {{"http://example.invalid/latest.json", {}, {}},
       {"agent", std::nullopt},
       "only HTTPS addresses are allowed"},
      {{"ftp://example.invalid/latest.json", {}, {}},
       {"agent", std::nullopt},
       "only HTTPS addresses are allowed"},
      {{"https://example.invalid/latest.json", {{"Accept", "a\r\nInjected: yes"}}, {}},
       {"agent", std::nullopt},
       "the request header \"Accept\" is not valid"},
      {{"https://example.invalid/latest.json", {{"Bad:Name", "x"}}, {}},
       {"agent", std::nullopt},
       "the request header \"Bad:Name\" is not valid"},
      {{"https://example.invalid/latest.json", {}, {}},
       {"agent", "C:\\certificates\\test-ca.pem"},
       "a certificate file of its own cannot be trusted on Windows; only the system's "
       "certificate store is"},
  };
  for (const auto& [request, options, cause] : cases) {
    const auto outcome = get(request, options);
    ASSERT_FALSE(outcome.result) << request.url;
    EXPECT_EQ(outcome.result.error(), "Network request to " + request.url + " failed: " + cause);
    EXPECT_FALSE(outcome.head_seen);
  }
}

TEST(WinHttpClient, ANonTlsServerIsATransportFailureNeverPlainText) {
  // The server answers a TLS greeting with a readable HTTP response, which must reach neither the
  // head callback nor the body.
  const LocalServer server(LocalServer::Part::plain_http);
  const auto outcome = get({server.url(), {{"Accept", "application/json"}}, {}});
  ASSERT_FALSE(outcome.result);
  EXPECT_TRUE(is_transport_failure(outcome.result.error(), server.url())) << outcome.result.error();
  EXPECT_FALSE(outcome.head_seen);
  EXPECT_EQ(outcome.body, "");
}

TEST(WinHttpClient, NobodyListeningIsATransportFailure) {
  std::string url;
  {
    // The server exists just long enough to be given a port. After the scope its listener is
    // closed, so the URL names a port that was free a moment ago.
    const LocalServer gone(LocalServer::Part::silent);
    url = gone.url();
  }
  const auto outcome = get({url, {}, {}});
  ASSERT_FALSE(outcome.result);
  EXPECT_TRUE(is_transport_failure(outcome.result.error(), url)) << outcome.result.error();
}

TEST(WinHttpClient, TheWholeTransferTimeoutEndsASilentServer) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    // Wine's WinHTTP waits on a TLS handshake without end: neither its
    // timeouts nor closing the handle reach the blocked call there.
    GTEST_SKIP() << "Wine cannot end a silent TLS handshake";
  }
  const LocalServer server(LocalServer::Part::silent);
  // The server accepts and then sends nothing, so no failure comes from its side; the time limit
  // has to end the request, and its 400 ms appear in the message.
  const auto outcome = get({server.url(), {}, std::chrono::milliseconds(400)});
  ASSERT_FALSE(outcome.result);
  EXPECT_EQ(outcome.result.error(), "Network request to " + server.url() +
                                        " failed: the transfer did not finish within 400 ms");
}

TEST(WinHttpClient, OnlyHttpsAddressesCount) {
  EXPECT_TRUE(is_https_address("https://releases.example/latest.json"));
  // The scheme counts in either case, but both slashes after the colon are required.
  EXPECT_TRUE(is_https_address("HTTPS://releases.example/"));
  EXPECT_FALSE(is_https_address("http://releases.example/"));
  EXPECT_FALSE(is_https_address("https:/releases.example/"));
  EXPECT_FALSE(is_https_address(""));
}

}  // namespace
}  // namespace velmoria::platform
