#pragma once
// The thumbnail disk cache as its readers see it: the 128-bit key of a list item, its
// AVIF adjustment, the one-time set-up of the cache folder and the read of a thumbnail.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

namespace vrellcore {

struct ThumbKey {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  // The zero key: the source could not be identified; every operation misses.
  bool IsZero() const { return lo == 0 && hi == 0; }
  // Reads and decodes the key's thumbnail; false on a miss.
  bool DiskGet(ImageData& out, int* legacyBits = nullptr) const;
};

// Sets the cache folder up once per process (later calls wait for the first).
void InitThumbDiskCacheFolder();
// The key of a plain file or of an "archive::inner" entry.
ThumbKey ThumbKeyForPath(const std::wstring& path);
// Keeps AVIF thumbnails apart from those under the unadjusted keys.
ThumbKey AdjustThumbKeyForAvif(ThumbKey key, const std::wstring& path);

}  // namespace vrellcore
