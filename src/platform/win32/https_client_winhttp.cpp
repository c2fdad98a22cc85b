// The HTTPS client on WinHTTP: the system's TLS and its certificate store.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/https_client.hpp"
#include "platform/os_error.hpp"
#include "platform/rules/utf8.hpp"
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

// Closes a WinHTTP handle at the end of its scope; copying is deleted because it would close the
// handle twice. get() declares session, connection and request in that order, so they close in
// reverse, children before parents.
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

// A line break inside a header name or value would end that header and start another, so get()
// refuses such text.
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

// The time left for the whole transfer, as WinHTTP's per-step timeouts take
// it: every wait within a step is bounded by its usual timeout and by the time
// left when the step began, and no step starts once the deadline has passed.
// So no thread of ours watches the transfer; a step whose peer keeps sending
// can end past the deadline, and the next one then fails. (Wine's WinHTTP
// waits on a silent TLS handshake without end, whatever its timeouts say.)
class Deadline {
 public:
  // The clock starts at construction. Without a limit the end is the largest time point, and
  // passed() answers false without reading the clock.
  explicit Deadline(std::optional<std::chrono::milliseconds> limit)
      : limit_(limit), end_(limit ? Clock::now() + *limit : Clock::time_point::max()) {}

  bool passed() const { return limit_ && Clock::now() >= end_; }
  // Sets the request's timeouts for its next step; false (with the thread's
  // last error) when WinHTTP refuses them or the deadline has passed.
  bool bound(HINTERNET request) const {
    if (passed()) {
      SetLastError(ERROR_WINHTTP_TIMEOUT);
      return false;
    }
    const DWORD left = limit_ ? remaining_ms() : MAXDWORD;
    const int connect = static_cast<int>(std::min(connect_timeout_ms, left));
    const int stall = static_cast<int>(std::min(stall_timeout_ms, left));
    return WinHttpSetTimeouts(request, connect, connect, stall, stall) != FALSE;
  }
  // Whether a step that failed with `code` failed because of the deadline: a
  // timeout that the system's timer ended a little before our clock's end counts.
  bool ended(DWORD code) const {
    constexpr auto timer_slack = std::chrono::milliseconds(100);
    return passed() ||
           (code == ERROR_WINHTTP_TIMEOUT && limit_ && Clock::now() + timer_slack >= end_);
  }
  std::string text() const {
    return "the transfer did not finish within " + std::to_string(limit_->count()) + " ms";
  }

 private:
  DWORD remaining_ms() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    // WinHTTP takes a timeout of 0 as no timeout at all, so a deadline already 20 ms past gives 1
    // rather than 0 or a negative number. The upper end keeps the value within an int.
    return static_cast<DWORD>(std::clamp<long long>(left, 1, 0x7fffffff));
  }
  std::optional<std::chrono::milliseconds> limit_;
  Clock::time_point end_;
};

// Asks twice: first for the size, then for the text. A missing header fails the first call with a
// different error and gives nullopt.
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
  // Sizes are in bytes, and only the first one counts the terminating null: "1234" asks for 10
  // bytes, so 5 characters, then reports 8, so the string shrinks to 4.
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Reads the length as text because WinHTTP's plain number query yields 32 bits, too few for a body
// of 4 GiB or more. Any character that is not a digit means no announced length.
std::optional<std::uint64_t> announced_length(HINTERNET request) {
  const auto text = header_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
  // Nineteen digits are at most 9 999 999 999 999 999 999, which fits in 64 bits, so the loop
  // below cannot overflow.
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

// The caller owns the returned handle and has to check it: null means both attempts failed, with
// the reason in the last error.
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
  InternetHandle http(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_SECURE));
  if (!http)
    return transport_error(GetLastError());
  const auto step_failed = [&](DWORD code) {
    if (deadline.ended(code))
      return std::unexpected(failed + deadline.text());
    return transport_error(code);
  };

  // Redirects are followed, never from HTTPS to plain HTTP. The certificate
  // and host name checks stay as WinHTTP has them: always on.
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  DWORD redirects = most_redirects;
  const bool prepared = WinHttpSetOption(http.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                                         &redirect_policy, sizeof redirect_policy) &&
                        WinHttpSetOption(http.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS,
                                         &redirects, sizeof redirects) &&
                        (headers.empty() || WinHttpAddRequestHeaders(http.get(), headers.c_str(),
                                                                     static_cast<DWORD>(-1L),
                                                                     WINHTTP_ADDREQ_FLAG_ADD));
  if (!prepared)
    return step_failed(GetLastError());
  if (!deadline.bound(http.get()) || !WinHttpSendRequest(http.get(), WINHTTP_NO_ADDITIONAL_HEADERS,
                                                         0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return step_failed(GetLastError());
  }
  if (!deadline.bound(http.get()) || !WinHttpReceiveResponse(http.get(), nullptr))
    return step_failed(GetLastError());

  HttpResponseHead head;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(http.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return step_failed(GetLastError());
  }
  head.status = static_cast<long>(status);
  // A redirect WinHTTP did not follow leads off HTTPS (or past the limit).
  const bool refused_redirect =
      status >= 300 && status < 400 && header_text(http.get(), WINHTTP_QUERY_LOCATION).has_value();
  head.content_length = announced_length(http.get());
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
    if (!deadline.bound(http.get()) ||
        !WinHttpReadData(http.get(), buffer.data(), read_size, &count)) {
      return step_failed(GetLastError());
    }
    if (count == 0)
      return head;
    if (auto taken = reader.on_data(std::string_view(buffer.data(), count)); !taken)
      return std::unexpected(taken.error());
  }
}

}  // namespace velmoria::platform
