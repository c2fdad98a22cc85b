// A shared library opened on first use (libcurl, libzip), its symbols kept to itself.
#pragma once

#include <bit>
#include <expected>
#include <mutex>
#include <string>

namespace velmoria::platform::posix {

// A shared library opened on first use, with its symbols kept out of the
// process's global scope. Safe to use from any thread.
class SharedLibrary {
 public:
  explicit constexpr SharedLibrary(const char* soname) : soname_(soname) {}

  // Opens the library once; every call returns the first attempt's result.
  std::expected<void, std::string> load();

  // The address of `name`. A library that cannot be loaded, or that lacks the
  // symbol, ends the process with a message: callers load it first, through
  // `load_on_demand`, and report that error instead.
  void* symbol(const char* name);

 private:
  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string error_;
};

SharedLibrary& libcurl();
SharedLibrary& libzip();

}  // namespace velmoria::platform::posix

// Defines `name` with the declaration its library's header gave it (a
// different result or parameter list does not compile), passing every argument
// on to the library's own function of that name.
#define VELMORIA_FORWARD(library, result, name, parameters, arguments)                \
  extern "C" result name parameters {                                                 \
    static const auto real = std::bit_cast<decltype(&name)>((library).symbol(#name)); \
    return real arguments;                                                            \
  }
