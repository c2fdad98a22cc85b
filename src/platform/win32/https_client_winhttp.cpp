// The HTTPS client on WinHTTP: the system's TLS and its certificate store.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/https_client.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {
namespace {

using Clock = std::chrono::steady_clock;
using win32::utf8_from_wide;
using win32::wide_from_utf8;

constexpr DWORD connect_timeout_ms = 30'000;
// A transfer that receives nothing for this long has stalled and fails, so a
// check or download cannot hang without end.
constexpr DWORD stall_timeout_ms = 60'000;
constexpr DWORD most_redirects = 10;
constexpr DWORD read_size = 64 * 1024;

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle_ != nullptr)
      WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// WinHTTP's own errors (12000 and up) have their texts in winhttp.dll.
std::string winhttp_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = 0;
  if (HMODULE module = GetModuleHandleW(L"winhttp.dll");
      module != nullptr && code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                FORMAT_MESSAGE_IGNORE_INSERTS,
                            module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  if (length == 0)
    return os_error_text(static_cast<int>(code));
  std::string message(trim_white_space(utf8_from_wide({buffer, length})));
  LocalFree(buffer);
  return format_os_error(message, code);
}

// The time left for the whole transfer, as WinHTTP's per-step timeouts take it.
class Deadline {
 public:
  explicit Deadline(std::optional<std::chrono::milliseconds> limit)
      : limit_(limit), end_(limit ? Clock::now() + *limit : Clock::time_point::max()) {}

  bool passed() const { return limit_ && Clock::now() >= end_; }
  // Each step waits at most its usual bound, and never past the deadline.
  bool bound(HINTERNET request) const {
    const DWORD left = limit_ ? remaining_ms() : MAXDWORD;
    const int connect = static_cast<int>(std::min(connect_timeout_ms, left));
    const int stall = static_cast<int>(std::min(stall_timeout_ms, left));
    return WinHttpSetTimeouts(request, connect, connect, stall, stall) != FALSE;
  }
  std::string text() const {
    return "the transfer did not finish within " + std::to_string(limit_->count()) + " ms";
  }

 private:
  DWORD remaining_ms() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 1, 0x7fffffff));
  }
  std::optional<std::chrono::milliseconds> limit_;
  Clock::time_point end_;
};

// The request handle under the whole-transfer deadline. WinHTTP's per-step
// timeouts do not bound every step everywhere (Wine waits on a silent TLS
// handshake without end), so when the deadline passes during a call, the
// handle is closed, which ends that call. Between calls nothing closes it.
class GuardedRequest {
 public:
  GuardedRequest(HINTERNET handle, std::optional<std::chrono::milliseconds> limit)
      : handle_(handle) {
    if (limit && handle_ != nullptr)
      watchdog_ = std::thread([this, end = Clock::now() + *limit] { watch(end); });
  }
  GuardedRequest(const GuardedRequest&) = delete;
  GuardedRequest& operator=(const GuardedRequest&) = delete;
  ~GuardedRequest() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable())
      watchdog_.join();
    if (!closed_ && handle_ != nullptr)
      WinHttpCloseHandle(handle_);
  }

  explicit operator bool() const { return handle_ != nullptr; }
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

  // Runs `body` with the handle unless the deadline has passed; its result,
  // with the thread's last error kept for the caller.
  template <typename Body>
  BOOL call(Body&& body) {
    {
      std::lock_guard lock(mutex_);
      if (expired_) {
        SetLastError(ERROR_WINHTTP_TIMEOUT);
        return FALSE;
      }
      in_call_ = true;
    }
    const BOOL result = body(handle_);
    const DWORD error = GetLastError();
    {
      std::lock_guard lock(mutex_);
      in_call_ = false;
    }
    SetLastError(error);
    return result;
  }

 private:
  void watch(Clock::time_point end) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, end, [this] { return finished_; }))
      return;
    expired_ = true;
    if (in_call_) {
      WinHttpCloseHandle(handle_);
      closed_ = true;
    }
  }

  HINTERNET handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool in_call_ = false;
  bool closed_ = false;
  bool expired_ = false;
  bool finished_ = false;
  std::thread watchdog_;
};

std::optional<std::wstring> header_text(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

std::optional<std::uint64_t> announced_length(HINTERNET request) {
  const auto text = header_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text || text->empty() || text->size() > 19)
    return std::nullopt;
  std::uint64_t length = 0;
  for (wchar_t c : *text) {
    if (c < L'0' || c > L'9')
      return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return length;
}

HINTERNET open_session(const std::wstring& agent) {
  // The system's proxy settings, as the user's browser has them.
  if (HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
    return session;
  }
  // Before Windows 8.1 there is no automatic proxy: the configured one, then.
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

std::expected<HttpResponseHead, std::string> HttpClient::get(const HttpRequest& request,
                                                             const HttpBodyReader& reader) const {
  const std::string failed = "Network request to " + request.url + " failed: ";
  const auto transport_error = [&](DWORD code) {
    return std::unexpected(failed + winhttp_error_text(code));
  };
  // WinHTTP trusts only the system's certificate store; a file of its own
  // cannot be given to it, and silently trusting anything instead is no option.
  if (options_.test_only_trusted_certificates) {
    return std::unexpected(failed +
                           "a certificate file of its own cannot be trusted on Windows; only "
                           "the system's certificate store is");
  }
  if (!is_https_address(request.url))
    return std::unexpected(failed + "only HTTPS addresses are allowed");
  std::wstring headers;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || has_line_break(name) || has_line_break(value) ||
        name.find(':') != std::string::npos) {
      return std::unexpected(failed + "the request header \"" + name + "\" is not valid");
    }
    headers += wide_from_utf8(name + ": " + value + "\r\n");
  }

  std::wstring url = wide_from_utf8(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return transport_error(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(failed + "only HTTPS addresses are allowed");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty())
    path = L"/";

  InternetHandle session(open_session(wide_from_utf8(options_.user_agent)));
  if (!session)
    return transport_error(GetLastError());
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection)
    return transport_error(GetLastError());
  const Deadline deadline(request.timeout);
  GuardedRequest http(
      WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE),
      request.timeout);
  if (!http)
    return transport_error(GetLastError());
  const auto step_failed = [&](DWORD code) {
    if (http.expired() || deadline.passed())
      return std::unexpected(failed + deadline.text());
    return transport_error(code);
  };

  // Redirects are followed, never from HTTPS to plain HTTP. The certificate
  // and host name checks stay as WinHTTP has them: always on.
  const bool prepared = http.call([&](HINTERNET handle) {
    DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    DWORD redirects = most_redirects;
    return WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy,
                            sizeof redirect_policy) &&
           WinHttpSetOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                            sizeof redirects) &&
           (headers.empty() ||
            WinHttpAddRequestHeaders(handle, headers.c_str(), static_cast<DWORD>(-1L),
                                     WINHTTP_ADDREQ_FLAG_ADD)) &&
           deadline.bound(handle);
  });
  if (!prepared)
    return step_failed(GetLastError());
  if (!http.call([](HINTERNET handle) {
        return WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                  0, 0, 0);
      })) {
    return step_failed(GetLastError());
  }
  if (!http.call([&](HINTERNET handle) {
        return deadline.bound(handle) && WinHttpReceiveResponse(handle, nullptr);
      })) {
    return step_failed(GetLastError());
  }

  HttpResponseHead head;
  bool refused_redirect = false;
  if (!http.call([&](HINTERNET handle) {
        DWORD status = 0;
        DWORD status_size = sizeof status;
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                                 WINHTTP_NO_HEADER_INDEX)) {
          return FALSE;
        }
        head.status = static_cast<long>(status);
        // A redirect WinHTTP did not follow leads off HTTPS (or past the limit).
        refused_redirect = status >= 300 && status < 400 &&
                           header_text(handle, WINHTTP_QUERY_LOCATION).has_value();
        head.content_length = announced_length(handle);
        return TRUE;
      })) {
    return step_failed(GetLastError());
  }
  if (refused_redirect)
    return std::unexpected(failed + "redirected to an address that is not HTTPS, or too often");

  auto wanted = reader.on_head(head);
  if (!wanted)
    return std::unexpected(wanted.error());
  if (!*wanted)
    return head;

  std::string buffer(read_size, '\0');
  for (;;) {
    DWORD count = 0;
    if (!http.call([&](HINTERNET handle) {
          return deadline.bound(handle) &&
                 WinHttpReadData(handle, buffer.data(), read_size, &count);
        })) {
      return step_failed(GetLastError());
    }
    if (count == 0)
      return head;
    if (auto taken = reader.on_data(std::string_view(buffer.data(), count)); !taken)
      return std::unexpected(taken.error());
  }
}

}  // namespace velmoria::platform
