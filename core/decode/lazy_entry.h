// Entries of a library that the thumbnail build loads at its first use instead of at the
// start of the process. A forwarder defined with these macros carries the library's own
// name and signature, looks its entry up once and calls it; without the library (or the
// entry) it answers `failed`, the value the library gives for data it cannot read, so the
// route that needed it fails cleanly. The forwarders are only ever linked where the library
// itself is not (a library loaded with RTLD_LOCAL keeps its own calls to itself).
#pragma once

#include <dlfcn.h>

namespace vrellcore::lazy {

inline void* Open(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

inline void* Entry(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

}  // namespace vrellcore::lazy

// fn(name): the entry `name` of `soname`, the library being opened at the first lookup.
#define LAZY_LIBRARY(fn, soname)                              \
  namespace {                                                 \
  void* fn(const char* name) {                                \
    static void* const lib = ::vrellcore::lazy::Open(soname); \
    return ::vrellcore::lazy::Entry(lib, name);               \
  }                                                           \
  }

// The entry `name` of `from`, typed as the declaration of `name`, or null.
#define LAZY_ENTRY(from, name) static const auto entry = reinterpret_cast<decltype(&name)>(from(#name))

#define FORWARD_ENTRY(from, ret, name, params, args, failed) \
  ret name params {                                          \
    LAZY_ENTRY(from, name);                                  \
    return entry ? entry args : failed;                      \
  }
#define FORWARD_VOID_ENTRY(from, name, params, args) \
  void name params {                                 \
    LAZY_ENTRY(from, name);                          \
    if (entry) entry args;                           \
  }
