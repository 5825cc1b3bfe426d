// Entries of a library that is loaded at its first use instead of at the start of the
// process: the codec libraries that most pictures never need (and the other rarely used
// libraries of the programs and the plug-in) would otherwise be mapped, relocated and
// initialised at every start. A forwarder defined with these macros carries the library's
// own name and signature, looks its entry up once and calls it; without the library (or the
// entry) it answers `failed`, the value the library gives for data it cannot read, so the
// route that needed it fails cleanly. A library that cannot be loaded is logged once. The
// forwarders are linked in place of the library (a library loaded with RTLD_LOCAL keeps its
// own calls to itself); where a program also links the library for other entries, the
// forwarders find the same loaded copy.
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/log/layer_log.h"

namespace plat {

// The library `soname`, or null; a library that does not load is logged once however many
// forwarder files ask for it.
inline void* LazyOpen(const char* soname) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    static std::mutex lock;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> hold(lock);
    if (logged.insert(soname).second)
      detail::LayerLog("library", "%s unavailable: %s", soname, why ? why : "not found");
  }
  return lib;
}

inline void* LazyEntry(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

}  // namespace plat

// fn(name): the entry `name` of `soname`, the library being opened at the first lookup.
#define LAZY_LIBRARY(fn, soname)                     \
  namespace {                                        \
  void* fn(const char* name) {                       \
    static void* const lib = ::plat::LazyOpen(soname); \
    return ::plat::LazyEntry(lib, name);             \
  }                                                  \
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
