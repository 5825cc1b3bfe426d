/*
 * Reads two archive formats from a copy of the whole file in memory. Each Open drops the old
 * state, loads the bytes, walks the records once and hands the usable entries to AddItem, which
 * fills items_ and entries_ in step so that one index serves both. Extract uses that index to copy
 * or inflate data straight out of bytes_, so nothing can be extracted after Close. A record whose
 * lengths do not fit ends the walk, and the entries listed before it stay usable.
 */
#include "core/archive/native_backends.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/archive/legacy_text.h"
#include "core/archive/positional_file.h"

namespace vrellarc::detail {
namespace {

constexpr std::uint64_t kMaxFileBytes = 0x80000000ull;
constexpr std::uint64_t kMaxOutput = 0x40000000ull;
constexpr std::size_t kMaxItems = 1000000;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Builds the value byte by byte, lowest first, so unaligned fields read alike on any host: 34 12
// with width 2 gives 0x1234. The caller must have checked that width bytes, at most 8, remain.
std::uint64_t Le(const std::uint8_t* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

std::uint32_t Le32(const std::uint8_t* p) { return static_cast<std::uint32_t>(Le(p, 4)); }

constexpr std::uint32_t kEggHeader = 0x41474745;
constexpr std::uint32_t kEggFile = 0x0A8590E3;
constexpr std::uint32_t kEggName = 0x0A8591AC;
constexpr std::uint32_t kEggBlock = 0x02B50C13;
constexpr std::uint32_t kEggEncrypt = 0x08D1470F;
constexpr std::uint32_t kEggComment = 0x04C63672;
constexpr std::uint32_t kEggSolid = 0x24E5A060;
constexpr std::uint32_t kEggSplit = 0x24F5A262;
constexpr std::uint32_t kEggWinInfo = 0x2C86950B;
constexpr std::uint32_t kEggEnd = 0x08E28222;

}  // namespace

bool LoadFileBytes(const std::wstring& path, std::vector<std::uint8_t>& out) {
  out.clear();
  PositionalFile file;
  if (!file.Open(path)) return false;
  const std::uint64_t size = file.Size();
  if (size == 0 || size > kMaxFileBytes) return false;
  out.resize(static_cast<size_t>(size));
  // A failed read may have filled part of the buffer, so it is emptied again.
  if (!file.ReadAt(0, out.data(), size)) {
    out.clear();
    return false;
  }
  return true;
}

bool InflateRaw(const std::uint8_t* source, std::uint64_t sourceLength, std::uint64_t outputLength, Buffer& out) {
  // zlib counts input in a uInt, so a longer source would be cut short by the cast below.
  if (!source || sourceLength == 0 || sourceLength > 0xFFFFFFFFull) return false;
  // Implausible claims are turned away before memory is taken: 1,000 packed bytes may claim at
  // most 2,000,000. The product cannot overflow, as sourceLength fits in 32 bits here.
  if (outputLength == 0 || outputLength > kMaxOutput || outputLength > sourceLength * 2000) {
    return false;
  }
  void* block = std::malloc(static_cast<size_t>(outputLength));
  if (!block) return false;
  // Adopted before the first early return so that the block has an owner on each path. The size
  // stays 0 until the stream has proved complete.
  Buffer buf = Buffer::Adopt(block, 0);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits select raw deflate, without a zlib header or checksum.
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(source);
  zs.avail_in = static_cast<uInt>(sourceLength);
  zs.next_out = buf.data.get();
  zs.avail_out = static_cast<uInt>(outputLength);
  // The buffer has exactly the declared size, so one Z_FINISH call must do it all. A longer stream
  // does not reach Z_STREAM_END, and a shorter one fails the comparison with produced.
  const int r = inflate(&zs, Z_FINISH);
  const std::uint64_t produced = zs.total_out;
  inflateEnd(&zs);
  if (r != Z_STREAM_END || produced != outputLength) return false;
  buf.size = produced;
  out = std::move(buf);
  return true;
}

void NativeBackend::Close() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity of
  // a whole file.
  std::vector<std::uint8_t>().swap(bytes_);
  items_.clear();
  entries_.clear();
  encrypted_ = false;
}

void NativeBackend::AddItem(std::wstring name, const Entry& entry) {
  std::replace(name.begin(), name.end(), L'/', L'\\');
  // Checked after the slashes are unified, so both separators reach the test as one. A dropped
  // name uses up no index.
  if (HasDotDotComponent(name)) return;
  ArchiveItem item;
  item.index = static_cast<std::uint32_t>(items_.size());
  item.path = std::move(name);
  item.size = entry.unpackedSize;
  item.packedSize = entry.packedSize;
  items_.push_back(std::move(item));
  entries_.push_back(entry);
}

// One listed entry is enough for Ok, even if others were encrypted. The password result is for an
// empty list with encrypted entries seen.
ArchiveResult NativeBackend::Finish(std::size_t encryptedCount) const {
  if (!items_.empty()) return ArchiveResult::Ok;
  return encryptedCount > 0 ? ArchiveResult::PasswordRequired : ArchiveResult::Unsupported;
}

ArchiveResult NativeBackend::Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) {
  if (index >= entries_.size()) return ArchiveResult::IoError;
  const Entry& e = entries_[index];
  if (e.encrypted) return ArchiveResult::PasswordRequired;
  const double t0 = NowMs();
  const std::uint64_t size = bytes_.size();
  // Compared by subtraction, so a huge packedSize cannot wrap a sum and slip past the test.
  if (e.dataOffset > size || e.packedSize > size - e.dataOffset) return ArchiveResult::Failed;
  const std::uint8_t* data = bytes_.data() + e.dataOffset;
  // The limit is applied to what will be allocated: the packed size for a stored entry, the
  // unpacked size for a deflated one.
  if (!EntryBlockAllowed(index, e.method == 0 ? e.packedSize : e.unpackedSize)) return ArchiveResult::Failed;
  Buffer buf;
  // Method 0 is a plain copy in both formats. The number for deflate differs and comes from the
  // constructor: 2 for ALZ, 1 for EGG.
  if (e.method == 0) {
    if (e.packedSize == 0 || e.packedSize > kMaxOutput) return ArchiveResult::Failed;
    void* block = std::malloc(static_cast<size_t>(e.packedSize));
    if (!block) return ArchiveResult::IoError;
    std::memcpy(block, data, static_cast<size_t>(e.packedSize));
    buf = Buffer::Adopt(block, e.packedSize);
  } else if (e.method == deflateMethod_) {
    if (!InflateRaw(data, e.packedSize, e.unpackedSize, buf)) return ArchiveResult::Failed;
  } else {
    return ArchiveResult::Failed;
  }
  // Figures are added, not set, so a caller can total several entries; a failed extraction adds
  // nothing.
  if (stats) {
    stats->extractMs += NowMs() - t0;
    stats->bytes += buf.size;
  }
  out = std::move(buf);
  return ArchiveResult::Ok;
}

ArchiveResult AlzBackend::Open(const std::wstring& path, const wchar_t*, double* timing) {
  Close();
  const double t0 = NowMs();
  if (!LoadFileBytes(path, bytes_)) return ArchiveResult::IoError;
  const double t1 = NowMs();
  if (timing) timing[0] += t1 - t0;
  const std::uint8_t* b = bytes_.data();
  const std::uint64_t n = bytes_.size();
  if (n < 4 || std::memcmp(b, "ALZ\x01", 4) != 0 || n < 8) return ArchiveResult::Unsupported;
  std::uint64_t pos = 8;
  std::uint64_t prev = 0;
  bool first = true;
  std::size_t encryptedCount = 0;
  // The walk needs 4 bytes for a signature and must move forward on each pass, so damaged input
  // cannot keep it looping.
  while (pos < n && n - pos > 3 && (first || pos > prev) && items_.size() < kMaxItems) {
    first = false;
    prev = pos;
    const std::uint8_t* r = b + pos;
    const std::uint64_t left = n - pos;
    if (std::memcmp(r, "ALZ\x01", 4) == 0) {
      if (left < 8) break;
      pos += 8;
      continue;
    }
    if (std::memcmp(r, "BLZ\x01", 4) != 0) break;  // end markers and anything else
    if (left < 13) break;
    const unsigned nameLen = static_cast<unsigned>(Le(r + 4, 2));
    const std::uint8_t attribute = r[6];
    const std::uint8_t descriptor = r[11];
    // The high four bits give the width of both size fields, the low bit marks encryption. For
    // 0x20, w is 2: packed is at 19, unpacked at 21 and the name at 23. With w 0 there are no
    // sizes and the name starts at 13.
    const unsigned w = descriptor >> 4;
    std::uint8_t method = 0;
    std::uint64_t packed = 0, unpacked = 0, fixed = 13;
    if (w != 0) {
      if (descriptor > 0x8F || (w != 1 && w != 2 && w != 4 && w != 8)) break;
      if (left - 13 < 2ull * w + 6) break;
      method = r[13];
      packed = Le(r + 19, w);
      unpacked = Le(r + 19 + w, w);
      fixed = 19 + 2ull * w;
    }
    // Cannot wrap, as the checks above have shown that left covers the fixed part.
    if (nameLen > left - fixed) break;
    std::wstring name = ToWide(r + fixed, nameLen, kCodePageAnsi);
    std::uint64_t after = fixed + nameLen;
    const bool encrypted = (descriptor & 1) != 0;
    // Twelve more bytes sit between name and data. They must be counted although the entry is not
    // listed, or the walk would miss the next record.
    if (encrypted) {
      if (left - after < 12) break;
      after += 12;
    }
    if (packed > left - after) break;
    // Entries without a name, with attribute bit 0x10 or without data are stepped over, not
    // listed.
    if (!name.empty() && !(attribute & 0x10) && packed != 0) {
      if (encrypted) {
        ++encryptedCount;
        encrypted_ = true;
      } else {
        Entry e;
        e.dataOffset = pos + after;
        e.packedSize = packed;
        e.unpackedSize = unpacked;
        e.method = method;
        AddItem(std::move(name), e);
      }
    }
    pos += after + packed;
  }
  if (timing) timing[1] += NowMs() - t1;
  return Finish(encryptedCount);
}

// A file is spread over several records here. A file record resets the pending state, name and
// encryption records fill it in, and the first block with data turns it into an item. Order
// matters: a block that comes before its name is not listed.
ArchiveResult EggBackend::Open(const std::wstring& path, const wchar_t*, double* timing) {
  Close();
  const double t0 = NowMs();
  if (!LoadFileBytes(path, bytes_)) return ArchiveResult::IoError;
  const double t1 = NowMs();
  if (timing) timing[0] += t1 - t0;
  const std::uint8_t* b = bytes_.data();
  const std::uint64_t n = bytes_.size();
  if (n < 14 || Le32(b) != kEggHeader) return ArchiveResult::Unsupported;
  struct Pending {
    std::wstring name;
    bool hasName = false;
    bool blockTaken = false;
    bool encrypted = false;
  } file;
  std::uint64_t pos = 14;
  std::uint64_t prev = 0;
  bool first = true;
  std::size_t encryptedCount = 0;
  while (pos < n && n - pos > 3 && (first || pos > prev) && items_.size() < kMaxItems) {
    first = false;
    prev = pos;
    const std::uint8_t* r = b + pos;
    const std::uint64_t after = n - pos - 4;  // bytes after the signature
    const std::uint32_t sig = Le32(r);
    if (sig == kEggFile) {
      file = Pending();
      if (after < 12) break;
      pos += 16;
    } else if (sig == kEggName) {
      if (after < 3) break;
      const unsigned len = static_cast<unsigned>(Le(r + 5, 2));
      if (len == 0 || len >= 4096 || len > after - 3) break;
      file.name = ToWide(r + 7, len, kCodePageUtf8);
      file.hasName = !file.name.empty();
      pos += 7 + len;
    } else if (sig == kEggEncrypt || sig == kEggComment || sig == kEggSolid || sig == kEggSplit ||
               sig == kEggWinInfo) {
      if (after < 3) break;
      const std::uint64_t size = Le(r + 5, 2);
      if (sig == kEggEncrypt) file.encrypted = true;
      if (size > after - 3) break;
      pos += 7 + size;
    } else if (sig == kEggEnd) {
      pos += 4;
    } else if (sig == kEggBlock) {
      if (after < 14) break;
      const std::uint8_t method = r[4];
      const std::uint64_t unpacked = Le32(r + 6);
      const std::uint64_t packed = Le32(r + 10);
      std::uint64_t dataStart = 18;
      // An end signature may close the block header, which moves the data from 18 to 22. The test
      // on after ensures 22 bytes are present before the signature at 18 is read.
      if (after >= 18 && Le32(r + 18) == kEggEnd) dataStart = 22;
      if (dataStart > n - pos) break;
      if (packed > n - pos - dataStart) break;
      // Only the first block with data counts for a file, so later ones do not list the same name
      // again.
      if (file.hasName && packed != 0 && !file.blockTaken) {
        file.blockTaken = true;
        if (file.encrypted) {
          ++encryptedCount;
          encrypted_ = true;
        } else {
          Entry e;
          e.dataOffset = pos + dataStart;
          e.packedSize = packed;
          e.unpackedSize = unpacked;
          e.method = method;
          AddItem(file.name, e);
        }
      }
      pos += dataStart + packed;
    } else {
      break;
    }
  }
  if (timing) timing[1] += NowMs() - t1;
  return Finish(encryptedCount);
}

}  // namespace vrellarc::detail
