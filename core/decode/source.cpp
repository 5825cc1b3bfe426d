/*
 * Turns a path into bytes and, through LoadImageFromPath, into a picture. A path holding "::"
 * names an archive entry, which is asked of the read-ahead ring first and of the archive pool
 * after that; other paths are read as regular files. The bytes go to LoadImageFromMemory, and a
 * plain file that fails there gets one more decode by path. The ring and pool come from the
 * caller's ArchiveSource or from process-wide state that engines fill by registering.
 * LoadRawPreview and ProbeDimensions work on bytes already in memory.
 */
#include "core/decode/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/extension_kind.h"
#include "core/decode/gainmap_jpeg.h"
#ifndef PELLAVO_THUMBNAIL_BUILD
#include "core/decode/raw_decoder.h"
#endif
#include "core/decode/sniff.h"
#include "core/decode/wic_decoder.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace vrellcore {

namespace {

// The token is tested once per piece, so the piece size bounds how much is still read after a
// cancel.
constexpr size_t kDecodeReadPiece = 16777216;  // 16 MiB
constexpr size_t kWholeFilePiece = 1048576;    // 1 MiB
constexpr int kDefaultSourceLogLimit = 16;

// Guards g_defaultSource and g_sources. The pointers are borrowed, so an engine has to unregister
// before its source is destroyed.
std::mutex g_sourceMutex;
ArchiveSource* g_defaultSource = nullptr;
std::vector<ArchiveSource*> g_sources;  // every registered engine's, in registration order
std::atomic<int> g_enginesAlive{0};
std::atomic<int> g_defaultSourceLogs{0};

// Closes the descriptor on every way out of a reader, early returns included. A copy would close
// it twice, so pass it by reference.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens for sequential reading and answers the size; false when it cannot be opened
// or sized, or is not a regular file. A FIFO or a device named like a picture is refused
// without waiting for a writer or the hardware.
bool OpenForRead(const std::wstring& path, OpenFile& f, uint64_t& size) {
  const std::string os = plat::PathToOs(path);
  struct stat st {};
  const plat::ReadOpen opened = plat::OpenRegularForRead(os, &f.fd, &st);
  if (opened == plat::ReadOpen::NotRegular) {
    const std::string shown = plat::WideToUtf8(path);
    perf::Log("read", "not a regular file %s", shown.c_str());
    return false;
  }
  if (opened != plat::ReadOpen::Ok || st.st_size < 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Reads exactly size bytes in pieces, testing the token before each piece.
bool ReadPieces(int fd, uint8_t* dst, uint64_t size, size_t piece, const CancelToken* cancel) {
  uint64_t got = 0;
  while (got < size) {
    if (IsCancelled(cancel)) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece, size - got));
    const ssize_t n = ::read(fd, dst + got, want);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size taken at opening, for instance because it was
    // truncated meanwhile, and counts as failure. A short read just goes round again.
    if (n <= 0) return false;
    got += static_cast<uint64_t>(n);
  }
  return true;
}

bool TokenCancelledCallback(const void* user) { return TokenCancelled(static_cast<const CancelToken*>(user)); }


}  // namespace

void RegisterEngineArchiveSource(ArchiveSource* source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  if (!g_defaultSource) g_defaultSource = source;
  g_sources.push_back(source);
  g_enginesAlive.fetch_add(1);
}

void UnregisterEngineArchiveSource(ArchiveSource* source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  // No other engine is promoted: reads without an explicit source have no pool until the next
  // registration sets a new default, even while other engines live.
  if (g_defaultSource == source) g_defaultSource = nullptr;
  const auto at = std::find(g_sources.begin(), g_sources.end(), source);
  if (at != g_sources.end()) g_sources.erase(at);
  g_enginesAlive.fetch_sub(1);
}

void WakeArchiveReaders() {
  // Held across the wakes so that no engine unregisters (and frees its ring) meanwhile; a ring
  // takes only its own mutex, never this one.
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  for (ArchiveSource* source : g_sources)
    if (source && source->ring) source->ring->WakeFetchWaiters();
}

bool SameArchivePath(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wchar_t x = a[i] == L'/' ? L'\\' : a[i];
    const wchar_t y = b[i] == L'/' ? L'\\' : b[i];
    if (x != y) return false;
  }
  return true;
}

bool ReadSourceBytes(const std::wstring& path, int listIndex, SharedBytes& out, double* readMs, double* extractMs,
                     const CancelToken* cancel, ArchiveSource* source) {
  if (readMs) *readMs = 0;
  if (extractMs) *extractMs = 0;
  const double t0 = perf::NowMs();
  // The first "::" splits the path: in "a.zip::b/c.png" it is at 5, giving "a.zip" and "b/c.png".
  // A later "::" stays in the inner name.
  const size_t sep = path.size() >= 2 ? path.find(L"::") : std::wstring::npos;
  if (sep != std::wstring::npos) {
    const std::wstring archivePath = path.substr(0, sep);
    const std::wstring inner = path.substr(sep + 2);
    if (archivePath.empty() || inner.empty()) return false;

    ArchivePoolAccess* pool = nullptr;
    ArchiveRingAccess* ring = nullptr;
    // A caller's own source is used as it is; the engine count matters only for the default one,
    // where listIndex might belong to a different engine's list.
    if (source) {
      pool = source->pool;
      ring = source->ring;
    } else {
      std::lock_guard<std::mutex> lock(g_sourceMutex);
      if (g_defaultSource) {
        pool = g_defaultSource->pool;
        ring = g_defaultSource->ring;
      }
      const int engines = g_enginesAlive.load();
      if (engines >= 2) {
        ring = nullptr;  // it may read ahead in another engine's list
        if (g_defaultSourceLogs.fetch_add(1) < kDefaultSourceLogLimit) {
          const std::string innerText = plat::WideToUtf8(inner);
          perf::Log("extract", "default-source read with engines=%d hint=%d - ring skipped, pool by name: %s", engines,
                    listIndex, innerText.c_str());
        }
      }
    }

    // The ring goes by listIndex, not by name, so it is used only while active on this very
    // archive. Its mutex is released before Fetch, which can wait.
    if (ring && listIndex >= 0) {
      bool ours = false;
      {
        std::lock_guard<std::mutex> lock(ring->RingMutex());
        ours = ring->RingActiveLocked() && SameArchivePath(ring->RingArchivePathLocked(), archivePath);
      }
      if (ours) {
        if (ring->Fetch(listIndex, out, nullptr, cancel)) {
          if (extractMs) *extractMs = perf::NowMs() - t0;
          return true;
        }
        // A failed Fetch without a cancel is not final: the pool below tries the same entry by
        // name.
        if (IsCancelled(cancel)) return false;
      }
    }

    if (!pool) return false;
    std::shared_ptr<ArchiveLeaseAccess> lease =
        pool->Acquire(archivePath, cancel ? TokenCancelledCallback : nullptr, cancel);
    if (!lease || TokenCancelled(cancel)) return false;
    // Looked up by name because listIndex is a place in the list, not the index Extract takes.
    const int index = lease->FindItem(inner);
    SharedBytes bytes;
    if (index >= 0 && lease->Extract(static_cast<unsigned>(index), bytes) == 0 && bytes.data) {
      out = std::move(bytes);
      const double ms = perf::NowMs() - t0;
      if (extractMs) *extractMs = ms;
      const std::string innerText = plat::WideToUtf8(inner);
      perf::Log("extract", "pool-direct %zuKB %.1fms %s", static_cast<size_t>(out.size / 1024), ms, innerText.c_str());
      return true;
    }
    const std::string whole = plat::WideToUtf8(path);
    perf::Log("extract", "pool-direct FAIL %s", whole.c_str());
    return false;
  }

  OpenFile f;
  uint64_t size = 0;
  if (!OpenForRead(path, f, size)) return false;
  if (!SourceSizeAllowed(size)) return false;
  // Aligned for huge pages as a decode's pixels are: the read's copy into fresh memory otherwise
  // faults once every 4 KB, which takes longer than the copy itself (a 10 MB file: 10 ms against 2).
  std::shared_ptr<uint8_t[]> buf = AllocatePixels(size);
  if (!buf) return false;
  const bool ok = ReadPieces(f.fd, buf.get(), size, kDecodeReadPiece, cancel);
  if (readMs) *readMs = perf::NowMs() - t0;
  if (!ok) return false;
  out.data = std::move(buf);
  out.size = size;
  return true;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out, double* ms, const CancelToken* cancel) {
  if (ms) *ms = 0;
  OpenFile f;
  uint64_t size = 0;
  if (!OpenForRead(path, f, size)) return false;
  const double t0 = perf::NowMs();
  if (!SourceSizeAllowed(size)) return false;
  try {
    // The room is asked for huge pages before the resize first writes it (see ReadSourceBytes).
    out.clear();
    // reserve obtains the memory without writing it; resize zero-fills it, so it has to come after
    // the advice. Either may throw, which the catch turns into false.
    out.reserve(static_cast<size_t>(size));
    AdviseHugePages(out.data(), size);
    out.resize(static_cast<size_t>(size));
  } catch (...) {
    return false;
  }
  // On failure out keeps its full size with only part of it read, so the contents count only when
  // this returns true.
  const bool ok = ReadPieces(f.fd, out.data(), size, kWholeFilePiece, cancel);
  if (ms) *ms = perf::NowMs() - t0;
  return ok;
}

bool LoadImageFromPath(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                       DecodeStats* stats, const CancelToken* cancel, int listIndex, ArchiveSource* source) {
  const std::wstring ext = LowerExtensionOf(path);
  if (path.size() >= 2 && path.find(L"::") != std::wstring::npos) {
    SharedBytes bytes;
    double extractMs = 0;
    if (!ReadSourceBytes(path, listIndex, bytes, nullptr, &extractMs, cancel, source)) return false;
    if (stats) stats->extractMs = extractMs;
    return LoadImageFromMemory(bytes.data.get(), bytes.size, maxW, maxH, mode, out, stats, cancel, ext.c_str());
  }
  const std::string shown = plat::WideToUtf8(path);
  std::vector<uint8_t> bytes;
  double readMs = 0;
  // The read gets no token, so a cancel does not cut it short.
  if (!ReadWholeFile(path, bytes, &readMs, nullptr)) {
    perf::Log("read", "FAIL %s", shown.c_str());
    return false;
  }
  if (stats) stats->readMs = readMs;
  perf::Log("read", "%zuKB %.2fms %s", bytes.size() / 1024, readMs, shown.c_str());
  if (LoadImageFromMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, stats, cancel, ext.c_str())) return true;
  // The fallback is for data the memory decode could not handle, not for a decode the caller gave
  // up.
  if (IsCancelled(cancel)) return false;

  // Cleared before the second decode so that a value left by the first attempt is not carried into
  // it.
  ThreadDecodeContext().colorHandled = false;
  const double t0 = perf::NowMs();
  bool ok = false;
  try {
    ok = DecodeWicFromPath(path, maxW, maxH, mode, out, cancel);
  } catch (...) {
    ok = false;
  }
  double lateMs = 0;
  if (ok) lateMs = ApplyLateSrgb(out, "wic-path");
  // Includes the conversion time, which convertMs reports again on its own, so the two must not be
  // added.
  const double decodeMs = perf::NowMs() - t0;
  if (stats) {
    stats->decodeMs = decodeMs;
    stats->convertMs = lateMs;
    stats->decoder = "wic";
  }
  perf::Log("decode", "wic path-fallback -> %ux%u %.2fms ok=%d %s", out.width, out.height, decodeMs, ok ? 1 : 0,
            shown.c_str());
  return ok;
}

// An exception from the preview decoder becomes an ordinary false. The sRGB step runs only after a
// success and lies outside the logged time.
bool LoadRawPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ImageData& out,
                    const CancelToken* cancel) {
  ThreadDecodeContext().colorHandled = false;
  const double t0 = perf::NowMs();
  bool ok = false;
#ifndef PELLAVO_THUMBNAIL_BUILD
  // The thumbnail build has no camera-RAW reader: there is no preview to take.
  try {
    ok = DecodeRawFastPreview(data, size, maxW, maxH, out, cancel);
  } catch (...) {
    ok = false;
  }
#endif
  perf::Log("decode", "raw-preview %ux%u (sensor %ux%u) %.2fms ok=%d", out.width, out.height, out.srcWidth,
            out.srcHeight, perf::NowMs() - t0, ok ? 1 : 0);
  if (ok) ApplyLateSrgb(out, "raw-preview");
  return ok;
}

bool ProbeDimensions(const uint8_t* data, uint64_t size, uint32_t* width, uint32_t* height) {
  uint32_t w = 0, h = 0;
  // Zeroed first so that a failed probe leaves 0 x 0 instead of stale values.
  if (width) *width = 0;
  if (height) *height = 0;
  if (!data || size < 8) return false;
  const SniffedFormat fmt = SniffImageFormat(data, size);
  bool ok = false;
  if (fmt == SniffedFormat::Png) {
    // IHDR must be the first chunk: 8 signature bytes and a 4-byte length put its type at 12, the
    // width at 16 and the height at 20, big-endian.
    if (size > 32 && std::memcmp(data + 12, "IHDR", 4) == 0) {
      w = (uint32_t(data[16]) << 24) | (uint32_t(data[17]) << 16) | (uint32_t(data[18]) << 8) | data[19];
      h = (uint32_t(data[20]) << 24) | (uint32_t(data[21]) << 16) | (uint32_t(data[22]) << 8) | data[23];
      ok = w != 0 && h != 0;
    }
  } else if (fmt == SniffedFormat::Jpeg && data[0] == 0xFF && data[1] == 0xD8) {
    uint64_t pos = 2;
    // pos never passes size here, so the unsigned subtraction cannot wrap: the step of 2 needs 7
    // bytes left, and the segment step leaves the loop at the end.
    while (size - pos >= 7 && data[pos] == 0xFF) {
      const uint8_t m = data[pos + 1];
      if (m == 0xD8) {
        pos += 2;
        continue;
      }
      if (m == 0xD9 || m == 0xDA) break;
      // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
      // conditioning). Height comes before width, after the length and a precision byte.
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (pos + 9 > size) break;
        h = (uint32_t(data[pos + 5]) << 8) | data[pos + 6];
        w = (uint32_t(data[pos + 7]) << 8) | data[pos + 8];
        ok = w != 0 && h != 0;
        break;
      }
      const uint64_t len = (uint64_t(data[pos + 2]) << 8) | data[pos + 3];
      if (len < 2) break;
      // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
      // the next marker at 20.
      pos += 2 + len;
      if (pos >= size) break;
    }
  }
  if (!ok) return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

}  // namespace vrellcore
