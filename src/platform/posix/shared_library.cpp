// Opening a shared library on first use and binding its symbols.
#include "platform/posix/shared_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/on_demand_library.hpp"

namespace velmoria::platform::posix {

std::expected<void, std::string> SharedLibrary::load() {
  std::call_once(once_, [this] {
    // Bound at once, so that a missing symbol shows here rather than midway
    // through a transfer; local, so that nothing else in the process binds
    // to it by accident.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* reason = dlerror();
      error_ =
          std::string(soname_) + " could not be loaded: " + (reason ? reason : "unknown error");
    }
  });
  if (!handle_)
    return std::unexpected(error_);
  return {};
}

void* SharedLibrary::symbol(const char* name) {
  if (auto loaded = load(); !loaded) {
    std::fprintf(stderr, "velmoria-launcher: %s\n", loaded.error().c_str());
    std::abort();
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address) {
    std::fprintf(stderr, "velmoria-launcher: %s has no %s\n", soname_, name);
    std::abort();
  }
  return address;
}

SharedLibrary& libcurl() {
  static SharedLibrary library("libcurl.so.4");
  return library;
}

SharedLibrary& libzip() {
  static SharedLibrary library("libzip.so.4");
  return library;
}

}  // namespace velmoria::platform::posix

namespace velmoria::platform {

std::expected<void, std::string> load_on_demand(OnDemandLibrary library) {
  switch (library) {
    case OnDemandLibrary::https:
      return posix::libcurl().load();
    case OnDemandLibrary::archives:
      return posix::libzip().load();
  }
  return std::unexpected("unknown library");
}

}  // namespace velmoria::platform
