// How a fuzz target reports a broken property.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmoria::fuzz {

// A broken property ends the run: libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* what, const char* detail = "") {
  std::fprintf(stderr, "property broken: %s %s\n", what, detail);
  std::abort();
}

}  // namespace velmoria::fuzz
