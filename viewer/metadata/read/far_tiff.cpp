/*
 * Builds a view of a TIFF whose first directory lies beyond the loaded head: head and window are
 * copied into one mapping at their own file offsets, so the offsets stored in the file can be used
 * unchanged.
 */
#include "viewer/metadata/read/far_tiff.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {

FarTiffView::~FarTiffView() {
  if (view_) ::munmap(view_, size_);
}

bool FarTiffView::Open(const FileReader& reader) {
  TiffReader header;
  if (view_ || !ReadTiffHeader(reader.data, reader.size, header, nullptr) || !reader.HasPath()) return false;
  const std::uint64_t ifd0 = header.U32(4);
  if (ifd0 + 2 <= reader.size) return false;  // the head holds it
  // The window never starts inside the head, so the copies cannot overlap.
  const std::uint64_t start = std::max<std::uint64_t>(reader.size, ifd0 > kBefore ? ifd0 - kBefore : 0);
  std::vector<std::uint8_t> window;
  const std::size_t got = reader.ReadFileAtMost(start, static_cast<std::size_t>(ifd0 - start) + kAfter, window);
  // A short read is accepted as long as it reaches the directory's two-byte entry count.
  if (start + got < ifd0 + 2) return false;
  const std::size_t size = static_cast<std::size_t>(start + got);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (view == MAP_FAILED) return false;
  view_ = static_cast<std::uint8_t*>(view);
  size_ = size;
  std::memcpy(view_, reader.data, reader.size);
  std::memcpy(view_ + start, window.data(), got);
  return true;
}

}  // namespace metadata
