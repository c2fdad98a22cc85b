// The libcurl functions the HTTPS client calls, each passed on to the library
// loaded on first use (see platform/on_demand_library.hpp).
#include <curl/curl.h>

#include <cstdarg>

#include "platform/posix/shared_library.hpp"

using velmoria::platform::posix::libcurl;

VELMORIA_FORWARD(libcurl(), CURLcode, curl_global_init, (long flags), (flags))
VELMORIA_FORWARD(libcurl(), CURL*, curl_easy_init, (void), ())
VELMORIA_FORWARD(libcurl(), CURLcode, curl_easy_perform, (CURL * curl), (curl))
VELMORIA_FORWARD(libcurl(), void, curl_easy_cleanup, (CURL * curl), (curl))
VELMORIA_FORWARD(libcurl(), const char*, curl_easy_strerror, (CURLcode code), (code))
VELMORIA_FORWARD(libcurl(), curl_slist*, curl_slist_append, (curl_slist * list, const char* text),
                 (list, text))
VELMORIA_FORWARD(libcurl(), void, curl_slist_free_all, (curl_slist * list), (list))

// The two variadic calls take one argument more, whose type the option's
// number range gives (as libcurl itself reads it). The parentheses keep the
// header's type-checking macros of the same names out.
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  static const auto real =
      std::bit_cast<decltype(&(curl_easy_setopt))>(libcurl().symbol("curl_easy_setopt"));
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    result = real(curl, option, va_arg(arguments, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    result = real(curl, option, va_arg(arguments, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    result = real(curl, option, va_arg(arguments, void (*)()));
  else if (option < CURLOPTTYPE_BLOB)
    result = real(curl, option, va_arg(arguments, curl_off_t));
  else
    result = real(curl, option, va_arg(arguments, void*));
  va_end(arguments);
  return result;
}

extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  static const auto real =
      std::bit_cast<decltype(&(curl_easy_getinfo))>(libcurl().symbol("curl_easy_getinfo"));
  va_list arguments;
  va_start(arguments, info);
  void* destination = va_arg(arguments, void*);
  va_end(arguments);
  return real(curl, info, destination);
}
