// The HTTPS client on libcurl, loaded on the first transfer.
#include "platform/https_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/on_demand_library.hpp"

namespace velmoria::platform {
namespace {

// Runs one blocking HTTPS GET per call and hands the response to the caller's reader in pieces.
// HttpClient::get builds the header list, sets up a fresh libcurl handle and performs the
// transfer; libcurl then calls write_piece on the same thread with body data. Both sides share a
// Transfer on get's stack, which asks the reader once about the head and records why reading
// ended. Afterwards get looks at that record before libcurl's result code, because a reader's
// refusal reaches libcurl only as a write error.
constexpr long connect_timeout_seconds = 30;
constexpr long most_redirects = 10;
// A transfer that receives nothing for this long has stalled and fails, so a
// check or download cannot hang without end.
constexpr long stall_seconds = 60;

// libcurl is loaded by the first transfer, not at start-up.
std::expected<void, std::string> ensure_curl() {
  // The static is initialised once, even with several threads calling, and a failure is kept too:
  // later calls return the same error without trying again.
  static const std::expected<void, std::string> ready = []() -> std::expected<void, std::string> {
    if (auto loaded = load_on_demand(OnDemandLibrary::https); !loaded)
      return loaded;
    // Must follow the load, since this call is itself forwarded into the loaded library.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return std::unexpected(std::string("libcurl could not be initialised"));
    return {};
  }();
  return ready;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A CR or LF inside a name or value would end the header line early and start another one.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

struct Transfer {
  CURL* easy = nullptr;
  const HttpBodyReader* reader = nullptr;
  // Empty until the reader has been asked, so it also marks whether on_head has run.
  std::optional<HttpResponseHead> head;
  bool reading = true;
  std::string stopped_with;  // a reader's failure text
  // Set when on_head answers false without an error; get then reports success with the head alone.
  bool stopped_on_purpose = false;

  HttpResponseHead current_head() const {
    HttpResponseHead response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t length = -1;
    // libcurl gives -1 when the server sent no length; content_length then keeps its default.
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      response.content_length = static_cast<std::uint64_t>(length);
    }
    return response;
  }

  // False when the transfer must end now.
  bool take_head() {
    // Later pieces get the stored answer, so on_head runs once per transfer.
    if (head)
      return reading;
    head = current_head();
    auto wanted = reader->on_head(*head);
    if (!wanted) {
      stopped_with = wanted.error();
      reading = false;
    } else {
      reading = *wanted;
      stopped_on_purpose = !reading;
    }
    return reading;
  }
};

// Returning anything but the piece's length makes libcurl abort with CURLE_WRITE_ERROR.
std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.take_head())
    return CURL_WRITEFUNC_ERROR;
  // Zero equals the length here, so this counts as success and on_data is not called with an empty
  // piece.
  if (length == 0)
    return 0;
  if (auto taken = transfer.reader->on_data(std::string_view(data, length)); !taken) {
    transfer.stopped_with = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

std::expected<HttpResponseHead, std::string> HttpClient::get(const HttpRequest& request,
                                                             const HttpBodyReader& reader) const {
  const std::string failed = "Network request to " + request.url + " failed: ";
  if (auto ready = ensure_curl(); !ready)
    return std::unexpected(failed + ready.error());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy)
    return std::unexpected(failed + "libcurl could not start a transfer");

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || has_line_break(name) || has_line_break(value) ||
        name.find(':') != std::string::npos) {
      return std::unexpected(failed + "the request header \"" + name + "\" is not valid");
    }
    const std::string line = name + ": " + value;
    // libcurl copies the text. On failure it returns null and leaves the old list intact, still
    // owned by headers.
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (!extended)
      return std::unexpected(failed + "out of memory");
    (void)headers.release();
    // Appending to a non-empty list returns the same first node, so without the release above this
    // reset would free the list just extended.
    headers.reset(extended);
  }

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.reader = &reader;
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  // The first URL and redirect targets are both held to https; a redirect to http fails the
  // transfer.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, most_redirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole multi-threaded
  // process.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  // This limit covers the whole transfer. Without it, a slow download that keeps moving may run as
  // long as it needs.
  if (request.timeout)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
  // libcurl keeps only the pointer to this list, and likewise to error_text and transfer, so all
  // three must outlive the perform call.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_piece);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  std::string trusted;
  if (options_.test_only_trusted_certificates) {
    trusted = options_.test_only_trusted_certificates->native();
    curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.c_str());
    // Clears the default certificate folder, so that only the given file decides which issuers are
    // accepted.
    curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }

  const CURLcode result = curl_easy_perform(handle);
  // A reader's own failure text goes back without the "Network request" prefix.
  if (!transfer.stopped_with.empty())
    return std::unexpected(transfer.stopped_with);
  if (result == CURLE_WRITE_ERROR && transfer.stopped_on_purpose)
    return *transfer.head;
  if (result != CURLE_OK) {
    // The buffer holds the more specific message when libcurl wrote one; otherwise the general
    // text for the code is used.
    std::string cause = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    return std::unexpected(failed + cause);
  }
  // A response without a body never reached the writer.
  if (!transfer.take_head() && !transfer.stopped_with.empty())
    return std::unexpected(transfer.stopped_with);
  // The head is set by now, and a reader that declined a response without a body still gets it as
  // a success.
  return *transfer.head;
}

}  // namespace velmoria::platform
