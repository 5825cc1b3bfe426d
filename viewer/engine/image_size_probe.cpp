// The displayed size of a list item without decoding it: what the engine remembers, the
// thumbnail disk cache's header, or the first bytes of the file (PNG, JPEG, BMP, GIF).

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/filelist/file_list.h"

namespace engine {

namespace {

constexpr size_t kHeadBytes = 98304;

uint32_t Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
// The top byte is widened first, since shifting a value of 0x80 or more by 24 would overflow a
// signed int.
uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The orientation tag of the first APP1 "Exif" segment, 0 when there is none or it is damaged.
uint32_t JpegOrientation(const uint8_t* d, size_t n) {
  size_t pos = 2;
  while (n - pos > 4) {
    if (d[pos] != 0xFF) return 0;
    const uint8_t m = d[pos + 1];
    if (m == 0xD8) {
      pos += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return 0;
    const size_t len = Be16(d + pos + 2);
    if (len < 2) return 0;
    if (m == 0xE1 && len >= 8 && pos + 4 + 6 <= n && std::memcmp(d + pos + 4, "Exif\0\0", 6) == 0) {
      const size_t segEnd = std::min(n, pos + 2 + len);
      // Skips the marker (2 bytes), the length (2) and the Exif identifier (6). Offsets inside the
      // TIFF data count from here.
      const size_t tiff = pos + 10;
      if (tiff + 8 > segEnd) return 0;
      const bool le = d[tiff] == 'I' && d[tiff + 1] == 'I';
      const bool be = d[tiff] == 'M' && d[tiff + 1] == 'M';
      if (!le && !be) return 0;
      auto u16 = [&](size_t at) { return le ? Le16(d + at) : Be16(d + at); };
      auto u32 = [&](size_t at) { return le ? Le32(d + at) : Be32(d + at); };
      if (u16(tiff + 2) != 42) return 0;
      // Computed in 64 bits so that a huge offset in the file cannot wrap round and pass the range
      // check.
      const uint64_t ifd = tiff + static_cast<uint64_t>(u32(tiff + 4));
      if (ifd + 2 > segEnd) return 0;
      const uint32_t count = u16(static_cast<size_t>(ifd));
      for (uint32_t k = 0; k < count; ++k) {
        const uint64_t e = ifd + 2 + 12ull * k;
        if (e + 12 > segEnd) return 0;
        // A directory entry is 12 bytes: tag, type, count, then the value at byte 8, where a
        // 16-bit orientation fills the first two bytes.
        if (u16(static_cast<size_t>(e)) == 0x0112) return u16(static_cast<size_t>(e + 8));
      }
      return 0;
    }
    pos += 2 + len;
  }
  return 0;
}

bool JpegSize(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h) {
  size_t pos = 2;
  while (pos < n && n - pos > 4) {
    if (d[pos] != 0xFF) return false;
    const uint8_t m = d[pos + 1];
    if (m == 0xD8) {
      pos += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;
    // Frame headers carry the size. C4, C8 and CC lie in the same range but are not frame headers,
    // so they are stepped over like other segments.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (n - pos < 9) return false;
      *h = Be16(d + pos + 5);
      *w = Be16(d + pos + 7);
      if (*w == 0 || *h == 0) return false;
      const uint32_t o = JpegOrientation(d, n);
      // Orientations 5 to 8 turn the picture by a quarter, so a stored 4000x3000 is reported as
      // 3000x4000.
      if (o >= 5 && o <= 8) std::swap(*w, *h);
      return true;
    }
    const size_t len = Be16(d + pos + 2);
    if (len < 2) return false;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // to 20.
    pos += 2 + len;
  }
  return false;
}

}  // namespace

bool ProbeImageHeadBytes(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h) {
  *w = *h = 0;
  // 24 bytes cover the PNG height field, which ends at byte 23; the BMP branch checks for the 26
  // it needs.
  if (!d || n < 24) return false;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint32_t W = 0, H = 0;
  bool ok = false;
  if (std::memcmp(d, kPng, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
    W = Be32(d + 16);
    H = Be32(d + 20);
    ok = W != 0 && H != 0;
  } else if (d[0] == 0xFF && d[1] == 0xD8) {
    ok = JpegSize(d, n, &W, &H);
  } else if (d[0] == 'B' && d[1] == 'M') {
    if (n < 26) return false;
    const uint32_t header = Le32(d + 14);
    if (header == 12) {
      W = Le16(d + 18);
      H = Le16(d + 20);
      ok = W != 0 && H != 0;
    } else if (header >= 40) {
      const int32_t sw = static_cast<int32_t>(Le32(d + 18));
      const int32_t sh = static_cast<int32_t>(Le32(d + 22));
      // A negative height marks rows stored from top to bottom and only its size matters.
      // INT32_MIN is refused because it cannot be negated.
      if (sw > 0 && sh != 0 && sh != INT32_MIN) {
        W = static_cast<uint32_t>(sw);
        H = static_cast<uint32_t>(sh < 0 ? -sh : sh);
        ok = true;
      }
    }
  } else if (std::memcmp(d, "GIF8", 4) == 0) {
    W = Le16(d + 6);
    H = Le16(d + 8);
    ok = W != 0 && H != 0;
  }
  if (!ok) return false;
  *w = W;
  *h = H;
  return true;
}

bool ProbeImageHeadSize(const std::wstring& path, uint32_t* w, uint32_t* h) {
  *w = *h = 0;
  std::vector<uint8_t> buf;
  if (!plat::ReadRegularFileHead(plat::PathToOs(path), kHeadBytes, buf)) return false;
  return ProbeImageHeadBytes(buf.data(), buf.size(), w, h);
}

// Answers from memory alone, without touching the disk; a recorded failure counts as unknown.
bool Engine::GetKnownImageSize(std::int32_t index, std::uint32_t* width, std::uint32_t* height) {
  *width = *height = 0;
  if (!list || index < 0) return false;
  const std::wstring path = list->PathAt(static_cast<std::uint64_t>(index));
  ImageDimsEntry e;
  if (path.empty() || dims.Lookup(path, &e) != 1) return false;
  *width = e.width;
  *height = e.height;
  return true;
}

// Tries the cheapest source first: the remembered size, then the thumbnail cache's header, then
// the start of the file. A size found on disk is stored, so the next call ends at the first step.
bool Engine::GetImageSize(std::int32_t index, std::uint32_t* width, std::uint32_t* height) {
  *width = *height = 0;
  if (!list || index < 0) return false;
  const std::wstring path = list->PathAt(static_cast<std::uint64_t>(index));
  if (path.empty()) return false;
  ImageDimsEntry e;
  const int known = dims.Lookup(path, &e);
  if (known == 1) {
    *width = e.width;
    *height = e.height;
    return true;
  }
  const ThumbKey key = AdjustThumbKeyForAvif(ThumbKeyForPath(path), path);
  uint32_t w = 0, h = 0;
  if (!key.IsZero() && !ThumbDiskFolder().empty() && key.DiskProbeTwoStep(&w, &h)) {
    dims.Store(path, w, h);
    *width = w;
    *height = h;
    return true;
  }
  // A recorded failure stops only the file probe. The thumbnail cache was still asked above, since
  // it may have gained an entry since then.
  if (known == 0) return false;
  if (!archivepath::IsEntryPath(path) && ProbeImageHeadSize(path, &w, &h)) {
    perf::Log("mode", "dims head-probe idx=%d %ux%u", index, w, h);
    dims.Store(path, w, h);
    *width = w;
    *height = h;
    return true;
  }
  // Records the failure, also for archive entries, whose bytes are not probed here.
  // RememberImageSize can replace it once the picture is shown.
  dims.Store(path, 0, 0);
  return false;
}

}  // namespace engine
