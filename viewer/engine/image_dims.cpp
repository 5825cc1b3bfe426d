// The engine's memory of item sizes by path.
#include "viewer/engine/image_dims.h"

namespace engine {

int ImageDims::Lookup(const std::wstring& path, ImageDimsEntry* out) {
  std::lock_guard<std::mutex> lock(dimsMutex);
  auto it = dimsByPath.find(path);
  if (it == dimsByPath.end()) return -1;
  *out = it->second;
  // A zero on either side marks a recorded failure.
  return it->second.width != 0 && it->second.height != 0 ? 1 : 0;
}

void ImageDims::Store(const std::wstring& path, std::uint32_t width, std::uint32_t height) {
  std::lock_guard<std::mutex> lock(dimsMutex);
  // An exception while adding the entry is swallowed, so the caller carries on and a later Lookup
  // answers -1, as for a path that was not stored.
  try {
    dimsByPath[path] = ImageDimsEntry{width, height};
  } catch (...) {
  }
}

void ImageDims::Clear() {
  std::lock_guard<std::mutex> lock(dimsMutex);
  dimsByPath.clear();
}

}  // namespace engine
