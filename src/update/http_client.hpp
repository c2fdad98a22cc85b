// The updater's HTTPS transport, which is the platform's.
#pragma once

// The updater's HTTPS transport is the platform's (libcurl, WinHTTP).
#include "platform/https_client.hpp"

namespace velmoria::update {

using platform::HttpBodyReader;
using platform::HttpClient;
using platform::HttpClientOptions;
using platform::HttpRequest;
using platform::HttpResponseHead;
using platform::is_https_address;

}  // namespace velmoria::update
