// Single thumbnail files: the header probe, the reader (whole file in one read, decoded at
// its stored size) and the writer (a per-thread temporary file moved over the key's file in
// one step, so a reader sees the old file, the new one or none, never a part).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <turbojpeg.h>

#include <cerrno>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/jpeg_decoder.h"
#include "platform/folders/folders.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_disk_cache.h"

namespace engine {

using vrellcore::ColorTargetNamespace;
using vrellcore::ImageData;
using vrellcore::JpegTurboDecoder;
using vrellcore::PeekColorTargetNamespace;
using vrellcore::ScaleMode;

namespace {

// Stored low byte first, like every number in the header: the bytes 50 56 54 48 spell the tag.
constexpr uint32_t kMagic = 0x48545650;  // "PVTH"
constexpr size_t kHeaderBytes = 24;
constexpr size_t kAlphaHeaderBytes = 32;

// Only the top byte needs the cast: shifted by 24 as an int, a value of 128 or more would reach
// the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Loops because read may return fewer bytes than asked for. Reaching the end of the file before
// `n` bytes counts as failure, so a true result means the buffer is full.
bool ReadAll(int fd, uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  size_t put = 0;
  while (put < n) {
    const ssize_t r = ::write(fd, buf + put, n - put);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    put += static_cast<size_t>(r);
  }
  return true;
}

// Returns false so that a caller can log and reject in one statement. The failures specific to
// version 3 files go through here; version 2 files are refused without a line in the log.
bool AlphaReject(uint64_t keyLo, const char* why, int rc) {
  perf::Log("thumb", "disk-get alpha reject key=%016llx why=%s rc=%d", static_cast<unsigned long long>(keyLo), why, rc);
  return false;
}

// Stops at the first pixel that is not fully opaque, so only an opaque image costs a full walk.
// The answer picks the file version in DiskPut.
bool AnyAlpha(const ImageData& im) {
  const uint64_t stride = im.stride ? im.stride : static_cast<uint64_t>(im.width) * 4;
  for (uint32_t y = 0; y < im.height; ++y) {
    const uint8_t* p = im.pixels.get() + y * stride;
    for (uint32_t x = 0; x < im.width; ++x)
      if (p[x * 4 + 3] != 255) return true;
  }
  return false;
}

}  // namespace

// Checks from cheap to costly: size, header, JPEG header, then the decode itself. The picture is
// built in a local and moved to `out` at the very end, so every rejection leaves `out` as it was.
bool DecodeThumbFile(const uint8_t* data, size_t size, uint64_t keyLo, uint64_t keyHi, uint64_t ns, ImageData& out,
                     int* legacyBits) {
  // The minimum of 25 bytes guarantees that the whole 24-byte header can be read below, with at
  // least one byte of JPEG after it.
  if (!data || size < kThumbFileMinBytes || size > kThumbFileMaxBytes) return false;
  const uint16_t version = Le16(data + 4);
  const uint16_t flags = Le16(data + 6);
  if (Le32(data) != kMagic || (version != 2 && version != 3) || Le64(data + 8) != keyHi || (flags & 3) > 2) return false;
  const uint32_t sourceW = Le32(data + 16), sourceH = Le32(data + 20);
  const bool v3 = version == 3;
  const uint8_t* jpeg = data + kHeaderBytes;
  size_t jpegBytes = size - kHeaderBytes;
  const uint8_t* alpha = nullptr;
  size_t alphaBytes = 0;
  if (v3) {
    if (size < kAlphaHeaderBytes) return AlphaReject(keyLo, "short", 0);
    const uint32_t J = Le32(data + 24), A = Le32(data + 28);
    if (J == 0 || A == 0) return AlphaReject(keyLo, "zero", 0);
    // The sum is made in 64 bits, so large stored lengths cannot wrap round to a matching value.
    // Demanding equality keeps both parts inside the buffer: J = 5000 and A = 300 need a file of
    // exactly 5332 bytes.
    if (kAlphaHeaderBytes + static_cast<uint64_t>(J) + A != size) return AlphaReject(keyLo, "size", 0);
    jpeg = data + kAlphaHeaderBytes;
    jpegBytes = J;
    alpha = jpeg + J;
    alphaBytes = A;
  }
  const double t0 = perf::NowMs();
  tjhandle tj = tjInitDecompress();
  if (!tj) return v3 ? AlphaReject(keyLo, "mem", 0) : false;
  int w = 0, h = 0, sub = 0, space = 0;
  // Reads the dimensions before any pixels are allocated. With sides capped at 2048, the decoded
  // picture needs at most 2048 x 2048 x 4 bytes, 16 MiB, whatever the file claims.
  const int hr = tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(jpegBytes), &w, &h, &sub, &space);
  tjDestroy(tj);
  if (hr != 0 || w < 1 || h < 1 || w > static_cast<int>(kThumbMaxStoredSide) || h > static_cast<int>(kThumbMaxStoredSide))
    return v3 ? AlphaReject(keyLo, "dims", 0) : false;
  ImageData im;
  JpegTurboDecoder decoder;
  if (!decoder.DecodeMemory(jpeg, jpegBytes, 0, 0, ScaleMode::Cover, im, nullptr) || !im.IsValid())
    return v3 ? AlphaReject(keyLo, "jpeg", 0) : false;
  if (v3) {
    int rc = 0;
    // The sign tells the causes apart: negative is ApplyAlphaPlane's own memory failure, positive
    // a libdeflate code worth logging.
    if (!ApplyAlphaPlane(alpha, alphaBytes, im, &rc)) return rc < 0 ? AlphaReject(keyLo, "mem", 0) : AlphaReject(keyLo, "zlib", rc);
  }
  im.orientation = 1;
  // The stored source size is believed only if neither side is smaller than the thumbnail. A
  // header with 4000 x 3000 over a 256 x 192 picture is taken; one with a zero side is ignored and
  // the decoder's values stay.
  if (sourceW >= im.width && sourceH >= im.height) {
    im.srcWidth = sourceW;
    im.srcHeight = sourceH;
  }
  im.colorSpace = static_cast<uint8_t>(flags & 3);
  // With flags 0x0001 the result is 3 when `ns` is 0 and 1 otherwise. Files from DiskPut carry
  // both markers and give 0.
  if (legacyBits) *legacyBits = ((flags & 0x8000) == 0 ? 1 : 0) | (ns == 0 && (flags & 0x4000) == 0 ? 2 : 0);
  if (v3)
    perf::Log("thumb", "disk-get alpha key=%016llx %ux%u jpeg=%zu alpha=%zu %.2fms",
              static_cast<unsigned long long>(keyLo), im.width, im.height, jpegBytes, alphaBytes, perf::NowMs() - t0);
  out = std::move(im);
  return true;
}

// Reads 24 bytes and judges tag, version and key check only. True therefore does not promise that
// DecodeThumbFile will accept the rest of the file.
bool ThumbKey::DiskProbe(uint32_t* sourceWidth, uint32_t* sourceHeight) const {
  *sourceWidth = 0;
  *sourceHeight = 0;
  if (IsZero()) return false;
  const std::wstring path = DiskPath();
  if (path.empty()) return false;
  int fd = -1;
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd) != plat::ReadOpen::Ok) return false;
  uint8_t head[kHeaderBytes];
  const bool read = ReadAll(fd, head, sizeof head);
  ::close(fd);
  if (!read) return false;
  const uint16_t version = Le16(head + 4);
  if (Le32(head) != kMagic || (version != 2 && version != 3) || Le64(head + 8) != hi) return false;
  *sourceWidth = Le32(head + 16);
  *sourceHeight = Le32(head + 20);
  return *sourceWidth != 0 && *sourceHeight != 0;
}

bool ThumbKey::DiskProbeTwoStep(uint32_t* sourceWidth, uint32_t* sourceHeight) const {
  uint64_t word = 0;
  // A word of 0 is skipped because it leaves the key unchanged, and the plain probe below would
  // repeat the same lookup. That second probe clears both outputs first, so nothing from a failed
  // first one remains.
  if (PeekColorTargetNamespace(&word) && word != 0 && WithNamespace(word).DiskProbe(sourceWidth, sourceHeight))
    return true;
  return DiskProbe(sourceWidth, sourceHeight);
}

// Looks only under the extended key, without the fallback to the plain key that DiskProbeTwoStep
// has.
bool ThumbKey::DiskGet(ImageData& out, int* legacyBits) const {
  if (IsZero() || ThumbDiskFolder().empty()) return false;
  const uint64_t ns = ColorTargetNamespace();
  const ThumbKey k = WithNamespace(ns);
  const std::string path = plat::PathToOs(k.DiskPath());
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(path, &fd, &st) != plat::ReadOpen::Ok) return false;
  // The size belongs to the opened file. If DiskPut renames a new file over the path now, this
  // descriptor still reads the old one whole.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < kThumbFileMinBytes || size > kThumbFileMaxBytes) {
    ::close(fd);
    return false;
  }
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size]());
  const bool read = buf && ReadAll(fd, buf.get(), static_cast<size_t>(size));
  ::close(fd);
  if (!read) return false;
  // A rejected file leaves before the access time is renewed below, so a failed decode does not
  // move it back in the trim order.
  if (!DecodeThumbFile(buf.get(), static_cast<size_t>(size), k.lo, k.hi, ns, out, legacyBits)) return false;
  // relatime and noatime leave access times stale; the trim orders by them.
  const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  return true;
}

// Encodes everything in memory first, so an encoder failure never touches the disk. An image with
// any transparency becomes a version 3 file, an opaque one version 2.
bool ThumbKey::DiskPut(const ImageData& image, uint64_t namespaceWord) const {
  if (IsZero() || ThumbDiskFolder().empty() || !image.IsValid()) return false;
  const ThumbKey k = WithNamespace(namespaceWord);
  const bool withAlpha = image.width <= kThumbMaxStoredSide && image.height <= kThumbMaxStoredSide && AnyAlpha(image);
  std::vector<uint8_t> jpeg;
  std::unique_ptr<uint8_t[]> alpha;
  size_t alphaBytes = 0;
  double jpegMs = 0, zlibMs = 0;
  if (withAlpha) {
    const char* why = nullptr;
    if (!BuildAlphaThumbPayload(image, jpeg, alpha, &alphaBytes, &jpegMs, &zlibMs, &why)) {
      perf::Log("thumb", "disk-put alpha fail key=%016llx why=%s", static_cast<unsigned long long>(k.lo), why ? why : "?");
      return false;
    }
    const uint64_t total = kAlphaHeaderBytes + jpeg.size() + alphaBytes;
    if (total > kThumbFileMaxBytes) {
      perf::Log("thumb", "disk-put alpha fail key=%016llx why=big bytes=%llu", static_cast<unsigned long long>(k.lo),
                static_cast<unsigned long long>(total));
      return false;
    }
  } else if (!EncodeJpegBgra(image.pixels.get(), static_cast<int>(image.width), static_cast<int>(image.height),
                             static_cast<int>(image.stride), jpeg, 75)) {
    return false;
  }
  const std::wstring p = k.DiskPath();
  const size_t slash = p.rfind(L'/');
  if (slash != std::wstring::npos) plat::CreateFolders(p.substr(0, slash));
  ThumbDiskCache& c = ThumbDiskCacheState();
  const std::string osPath = plat::PathToOs(p);
  uint64_t oldSize = 0;
  // Read once, so the old size taken here and the correction after the rename either both happen
  // or both do not.
  const bool counting = c.totalKnown.load();
  if (counting) {
    struct stat st {};
    if (::stat(osPath.c_str(), &st) == 0) oldSize = static_cast<uint64_t>(st.st_size);
  }
  // The thread id keeps two threads that write the same key out of each other's file. Being in the
  // same folder lets rename replace the target in one step, and the ending keeps
  // ScanThumbDiskCache, which wants ".jpg", from counting it.
  const std::string tmp = osPath + "." + std::to_string(static_cast<unsigned long>(::gettid())) + ".tmp";
  // Filled to 32 bytes in both cases, but a version 2 file gets only the first 24, so the two
  // lengths at the end are not written there.
  uint8_t head[kAlphaHeaderBytes];
  Put32(head, kMagic);
  head[4] = withAlpha ? 3 : 2;
  head[5] = 0;
  // 0xC000 sets bits 14 and 15, the two markers that DecodeThumbFile tests for its legacy bits.
  // Colour space 1 gives 0xC001, stored as 01 C0.
  const uint16_t flags = static_cast<uint16_t>((image.colorSpace & 3) | 0xC000);
  head[6] = static_cast<uint8_t>(flags & 0xFF);
  head[7] = static_cast<uint8_t>(flags >> 8);
  Put32(head + 8, static_cast<uint32_t>(k.hi));
  Put32(head + 12, static_cast<uint32_t>(k.hi >> 32));
  // Falls back to the thumbnail's own size when the source size is unknown, because DiskProbe
  // treats a zero side as no result.
  Put32(head + 16, image.srcWidth ? image.srcWidth : image.width);
  Put32(head + 20, image.srcHeight ? image.srcHeight : image.height);
  Put32(head + 24, static_cast<uint32_t>(jpeg.size()));
  Put32(head + 28, static_cast<uint32_t>(alphaBytes));
  // O_TRUNC matters when an earlier write left a longer temporary file of this name: its tail
  // would otherwise follow the new data.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, head, withAlpha ? kAlphaHeaderBytes : kHeaderBytes) && WriteAll(fd, jpeg.data(), jpeg.size()) &&
            (!withAlpha || WriteAll(fd, alpha.get(), alphaBytes));
  // close stands first so that it runs even after a failed write. An error it reports also counts,
  // since some file systems only report a failed write at that point.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), osPath.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (counting) {
    const uint64_t written = kHeaderBytes + jpeg.size() + (withAlpha ? 8 + alphaBytes : 0);
    // The sizes are unsigned, so growth and shrinkage are handled apart.
    if (written >= oldSize) {
      c.totalBytes.fetch_add(written - oldSize);
    } else {
      const uint64_t drop = oldSize - written;
      uint64_t cur = c.totalBytes.load();
      // Subtracts without going below zero: a total of 10000 and a drop of 18000 leave 0, where a
      // plain fetch_sub would wrap to a huge number. A failed exchange reloads `cur`, and the new
      // value is worked out again.
      while (!c.totalBytes.compare_exchange_weak(cur, cur > drop ? cur - drop : 0)) {
      }
    }
  }
  if (withAlpha)
    perf::Log("thumb", "disk-put alpha key=%016llx %ux%u jpeg=%zu alpha=%zu jpeg-ms=%.2f zlib-ms=%.2f",
              static_cast<unsigned long long>(k.lo), image.width, image.height, jpeg.size(), alphaBytes, jpegMs, zlibMs);
  return true;
}

}  // namespace engine
