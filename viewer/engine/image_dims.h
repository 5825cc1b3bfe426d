#pragma once
// The engine's memory of item sizes by entry path (as displayed, after EXIF orientation),
// with {0, 0} recording that no size could be found; and the size probe from a file's first
// bytes (PNG, JPEG with its EXIF orientation, BMP, GIF).
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace engine {

struct ImageDimsEntry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ImageDims {
 public:
  // 1: known with a size (in *out), 0: recorded as failed, -1: not recorded.
  int Lookup(const std::wstring& path, ImageDimsEntry* out);
  void Store(const std::wstring& path, std::uint32_t width, std::uint32_t height);
  void Clear();

 private:
  std::mutex dimsMutex;
  std::unordered_map<std::wstring, ImageDimsEntry> dimsByPath;
};

// The size from the file's first 96 KiB; false when it cannot be read or told.
bool ProbeImageHeadSize(const std::wstring& path, std::uint32_t* width, std::uint32_t* height);
// The same over bytes already read.
bool ProbeImageHeadBytes(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height);

}  // namespace engine
