// Whether a file is animated, from its first 256 KiB alone and without decoding: a GIF walked
// block by block, a PNG chunk by chunk, a WebP's extended header and an ISO base-media file's
// brands. Every failure is code 0 (unknown); nothing is logged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/text/text.h"
#include "viewer/explorer/grid/grid_view.h"

namespace explorer {

namespace {

constexpr std::size_t kSniffBytes = 256 * 1024;

bool Is(const std::uint8_t* p, const char* tag, std::size_t len) { return std::memcmp(p, tag, len) == 0; }

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Skips data sub-blocks from p; false when they run past n.
bool SkipSubBlocks(const std::uint8_t* b, std::size_t n, std::size_t& p) {
  for (;;) {
    if (p >= n) return false;
    const std::size_t s = b[p];
    p += 1;
    if (s == 0) return true;
    p += s;
    if (p >= n) return false;
  }
}

std::uint8_t SniffPng(const std::uint8_t* b, std::size_t n) {
  if (n < 16) return kSniffUnknown;
  // 64-bit offsets: a chunk length near 4 GiB moves past the buffer instead of wrapping.
  std::uint64_t offset = 8;
  for (;;) {
    const std::uint8_t* type = b + offset + 4;
    if (Is(type, "acTL", 4)) return kSniffAnimated;
    if (Is(type, "IDAT", 4) || Is(type, "IEND", 4)) return kSniffStill;
    offset += 12 + static_cast<std::uint64_t>(Be32(b + offset));
    if (offset > n) return kSniffUnknown;
    if (offset + 8 > n) return kSniffUnknown;
  }
}

std::uint8_t SniffIsoBrands(const std::uint8_t* b, std::size_t n) {
  if (n < 16) return kSniffUnknown;
  const std::uint64_t limit = std::min<std::uint64_t>(n, Be32(b));
  if (limit < 12) return kSniffStill;
  for (std::uint64_t offset = 8; offset + 4 <= limit; offset += 4) {
    const std::uint8_t* brand = b + offset;
    if (Is(brand, "avis", 4) || Is(brand, "hevs", 4) || Is(brand, "msf1", 4)) return kSniffAnimated;
  }
  return kSniffStill;
}

}  // namespace

bool MayBeAnimatedType(const std::wstring& ext) {
  static const wchar_t* const kTypes[] = {L"GIF",  L"PNG",   L"APNG", L"WEBP",  L"AVIF", L"AVIFS",
                                          L"HEIC", L"HEICS", L"HEIF", L"HEIFS", L"HIF"};
  for (const wchar_t* t : kTypes)
    if (ext == t) return true;
  return false;
}

std::uint8_t SniffGifAnimation(const std::uint8_t* b, std::size_t n) {
  if (n < 13) return kSniffUnknown;
  std::size_t p = 13;
  if (b[10] & 0x80) p += 3u * (1u << ((b[10] & 7) + 1));
  int images = 0;
  while (p < n) {
    const std::uint8_t introducer = b[p];
    p += 1;
    if (introducer == 0x3B) return kSniffStill;
    if (introducer == 0x21) {
      if (p >= n) return kSniffUnknown;
      const std::uint8_t label = b[p];
      p += 1;
      if (label == 0xFF) {
        if (p >= n) return kSniffUnknown;
        if (b[p] == 11 && p + 12 <= n && Is(b + p + 1, "NETSCAPE", 8) && Is(b + p + 9, "2.0", 3))
          return kSniffAnimated;
      }
      if (p >= n) return kSniffUnknown;
      if (!SkipSubBlocks(b, n, p)) return kSniffUnknown;
      continue;
    }
    if (introducer == 0x2C) {
      images += 1;
      if (images >= 2) return kSniffAnimated;
      if (p + 9 > n) return kSniffUnknown;
      const std::uint8_t packed = b[p + 8];
      p += 9;
      if (packed & 0x80) p += 3u * (1u << ((packed & 7) + 1));
      if (p >= n) return kSniffUnknown;
      p += 1;  // the LZW minimum code size
      if (p >= n) return kSniffUnknown;
      if (!SkipSubBlocks(b, n, p)) return kSniffUnknown;
      continue;
    }
    return kSniffUnknown;
  }
  return kSniffUnknown;
}

std::uint8_t SniffAnimationBytes(const std::uint8_t* b, std::size_t n) {
  if (!b || n < 12) return kSniffUnknown;
  if (Is(b, "GIF8", 4)) return SniffGifAnimation(b, n);
  static const std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(b, kPng, 8) == 0) return SniffPng(b, n);
  if (Is(b, "RIFF", 4) && Is(b + 8, "WEBP", 4)) {
    if (n < 21) return kSniffUnknown;
    if (!Is(b + 12, "VP8X", 4)) return kSniffStill;
    return (b[20] & 0x02) ? kSniffAnimated : kSniffStill;
  }
  if (Is(b + 4, "ftyp", 4)) return SniffIsoBrands(b, n);
  return kSniffStill;
}

std::uint8_t SniffAnimation(const std::wstring& path) {
  // One buffer per thread, made on its first file and reused for every later one.
  thread_local std::unique_ptr<std::uint8_t[]> buffer;
  // Non-blocking, so that a FIFO or a device never waits; only a regular file is read.
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kSniffUnknown;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kSniffUnknown;
  }
  if (!buffer) buffer.reset(new std::uint8_t[kSniffBytes]);
  ssize_t got = -1;
  do {
    got = ::pread(fd, buffer.get(), kSniffBytes, 0);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return kSniffUnknown;
  return SniffAnimationBytes(buffer.get(), static_cast<std::size_t>(got));
}

}  // namespace explorer
