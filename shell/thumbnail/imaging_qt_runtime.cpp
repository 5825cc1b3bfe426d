// The imaging component's cubic scaler inside the thumbnail plug-in: found in
// libPellavoShellQt.so beside the plug-in (its folder through dladdr) and loaded at the first
// call, so a host that never makes a cubic scale never maps Qt. Without that module the
// scaler makes no picture, as for data it refuses.
#include <dlfcn.h>

#include <string>

#include "platform/imaging/cubic_scaler.h"

namespace {

void* QtImaging() {
  static void* const lib = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QtImaging), &info) && info.dli_fname) {
      const std::string file = info.dli_fname;
      const size_t sep = file.find_last_of('/');
      if (sep != std::string::npos)
        if (void* found = dlopen((file.substr(0, sep + 1) + "libPellavoShellQt.so").c_str(), RTLD_NOW | RTLD_LOCAL))
          return found;
    }
    return dlopen("libPellavoShellQt.so", RTLD_NOW | RTLD_LOCAL);
  }();
  return lib;
}

template <typename Fn>
Fn Entry(const char* name) {
  void* lib = QtImaging();
  return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

}  // namespace

namespace plat::imaging {

std::unique_ptr<BitmapSource> CreateCubicScaler(BitmapSource& source, uint32_t width, uint32_t height) {
  using Fn = BitmapSource* (*)(BitmapSource*, uint32_t, uint32_t);
  static const Fn entry = Entry<Fn>("PellavoShellQt_CreateCubicScaler");
  return std::unique_ptr<BitmapSource>(entry ? entry(&source, width, height) : nullptr);
}

}  // namespace plat::imaging
