// Turning one input into an entry the writer can write without further work.
#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/readers/unified_decoder.h"
#include "archive/vip/vip_creator.h"

namespace VrellZip {
namespace {

constexpr uint64_t kProbeThreshold = 4096;
constexpr size_t kProbeLength = 32768;
constexpr uint64_t kDefaultLargeChunk = 0x400000;
constexpr uint64_t kMaxChunks = 65535;
constexpr uint64_t kCrcPiece = 0x100000;

// length bytes at offset of the source, all of them; false when the file ends
// early or a read fails (the file changed since it was listed).
bool ReadFully(const ReadOnlyFile& f, uint64_t offset, uint8_t* out, size_t length) {
  while (length > 0) {
    size_t got = 0;
    if (!f.ReadAt(offset, out, length, &got) || got == 0) return false;
    out += got;
    offset += got;
    length -= got;
  }
  return true;
}

}  // namespace

VipEntryHeader VipEntry::Header() const {
  VipEntryHeader h;
  h.flags = static_cast<uint16_t>((encrypted ? kVipFlagEncrypted : 0) | (chunkCount >= 2 ? kVipFlagChunked : 0) |
                                  (isDirectory ? kVipFlagDirectory : 0));
  h.method = method;
  h.encryption = encrypted ? 1 : 0;
  h.storedSize = storedSize;
  h.size = size;
  h.crc32 = crc32;
  h.chunkSize = chunkSize;
  h.chunkCount = chunkCount;
  h.nameLength = static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF));
  h.modified = modified;
  h.created = created;
  h.attributes = attributes;
  return h;
}

std::vector<uint8_t> VipCreator::CompressChunk(uint16_t method, const uint8_t* data, size_t length, int level,
                                               bool* stored) {
  const auto copy = [&] {
    *stored = true;
    return std::vector<uint8_t>(data, data + length);
  };
  if (method != 8 || length == 0) return copy();
  libdeflate_compressor* c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
  if (!c) return copy();
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, length));
  const size_t n = libdeflate_deflate_compress(c, data, length, out.data(), out.size());
  libdeflate_free_compressor(c);
  if (n == 0 || n >= length * 95 / 100) return copy();
  out.resize(n);
  out.shrink_to_fit();
  *stored = false;
  return out;
}

namespace {

// How a prepared entry's data ended: ready, unreadable (the source changed since it was
// listed) or cut short by a stop.
enum class Prepared { Ready, Unreadable, Stopped };

// The chunk length and count of a chunked entry; count 0 for an entry in one piece.
struct ChunkPlan {
  uint64_t length = 0;
  uint64_t count = 0;
};

// The entry's names, times, attributes, method and whether it is encrypted, from its input.
VipEntry EntryFromInput(const VipInput& input, const VipCreateSettings& settings, const std::string& password) {
  VipEntry e;
  e.name = input.name;
  e.isDirectory = input.isDirectory;
  e.modified = input.modified;
  e.created = input.created;
  e.attributes = input.attributes;
  e.method = settings.method;
  e.encrypted = settings.encrypt && !password.empty();
  return e;
}

// Compresses the head of a larger file once: when it does not shrink, the entry is stored.
// False when the head cannot be read.
bool ProbeCompressibility(const ReadOnlyFile& source, const VipCreateSettings& settings, VipEntry& e) {
  if (e.method == 0 || settings.skipProbe != 0 || e.size <= kProbeThreshold) return true;
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(e.size, kProbeLength)));
  if (!ReadFully(source, 0, head.data(), head.size())) return false;
  bool stored = false;
  VipCreator::CompressChunk(e.method, head.data(), head.size(), settings.level, &stored);
  if (stored) e.method = 0;
  return true;
}

// The chosen chunk length (a default one past 4 GiB), grown in default steps when the file
// would need more chunks than an entry can name.
ChunkPlan PlanChunks(uint64_t chosen, uint64_t size) {
  uint64_t f = chosen;
  if (f == 0 && size > 0xFFFFFFFFull) f = kDefaultLargeChunk;
  if (f == 0 || f >= size) return ChunkPlan{};
  uint64_t count = (size + f - 1) / f;
  if (count > kMaxChunks) {
    f = (size + kMaxChunks - 1) / kMaxChunks;
    f = (f + kDefaultLargeChunk - 1) / kDefaultLargeChunk * kDefaultLargeChunk;
    count = (size + f - 1) / f;
  }
  return ChunkPlan{f, count};
}

// Reads, compresses and checksums every chunk on up to `threads` threads, then combines the
// chunks' CRCs into the entry's.
Prepared PrepareChunks(const ReadOnlyFile& source, const ChunkPlan& plan, int level, int threads,
                       const VipCreator::ChunkProgress& chunkProgress, const std::atomic<bool>& stop, VipEntry& e) {
  const uint64_t f = plan.length, count = plan.count;
  e.chunkCount = static_cast<uint16_t>(count);
  e.chunkSize = static_cast<uint32_t>(f);
  e.chunks.resize(count);
  e.chunkData.resize(count);
  std::atomic<uint64_t> next{0};
  std::atomic<bool> unreadable{false};
  const auto work = [&] {
    std::vector<uint8_t> plain;
    for (;;) {
      if (stop.load() || unreadable.load()) return;
      const uint64_t j = next.fetch_add(1);
      if (j >= count) return;
      const uint64_t begin = j * f, end = std::min(e.size, begin + f);
      plain.resize(static_cast<size_t>(end - begin));
      if (!ReadFully(source, begin, plain.data(), plain.size())) {
        unreadable = true;
        return;
      }
      bool stored = false;
      e.chunkData[j] = VipCreator::CompressChunk(e.method, plain.data(), plain.size(), level, &stored);
      e.chunks[j] = {e.chunkData[j].size(), static_cast<uint32_t>(plain.size()), Crc32(0, plain.data(), plain.size())};
      if (chunkProgress) chunkProgress(plain.size());
    }
  };
  const unsigned workers = static_cast<unsigned>(std::min<uint64_t>(count, std::max(threads, 1)));
  std::vector<std::thread> extra;
  for (unsigned w = 1; w < workers; ++w) {
    try {
      extra.emplace_back([&] {
        LowerWorkerThreadPriority();
        work();
      });
    } catch (...) {
      break;  // the threads already running, and this one, do the rest
    }
  }
  work();
  for (auto& t : extra) t.join();
  if (unreadable) return Prepared::Unreadable;
  if (stop.load()) return Prepared::Stopped;
  uLong crc = crc32(0, nullptr, 0);
  for (const auto& c : e.chunks) {
    crc = crc32_combine64(crc, c.crc32, c.plainLength);
    e.storedSize += c.storedLength;
  }
  e.crc32 = static_cast<uint32_t>(crc);
  return Prepared::Ready;
}

// An entry in one piece that is compressed or encrypted: read whole and compressed now.
Prepared PrepareInMemory(const ReadOnlyFile& source, int level, VipEntry& e) {
  std::vector<uint8_t> plain(static_cast<size_t>(e.size));
  if (!ReadFully(source, 0, plain.data(), plain.size())) return Prepared::Unreadable;
  e.crc32 = Crc32(0, plain.data(), plain.size());
  bool stored = false;
  e.chunkData.push_back(VipCreator::CompressChunk(e.method, plain.data(), plain.size(), level, &stored));
  e.storedSize = e.chunkData[0].size();
  return Prepared::Ready;
}

// Streamed by the writer: only the CRC is taken now, in 1 MiB reads.
Prepared PrepareStreamed(const ReadOnlyFile& source, const VipInput& input, VipEntry& e) {
  std::vector<uint8_t> plain(static_cast<size_t>(std::min<uint64_t>(e.size, kCrcPiece)));
  uint32_t crc = 0;
  for (uint64_t at = 0; at < e.size;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(plain.size(), e.size - at));
    if (!ReadFully(source, at, plain.data(), piece)) return Prepared::Unreadable;
    crc = Crc32(crc, plain.data(), piece);
    at += piece;
  }
  e.crc32 = crc;
  e.fromSource = true;
  e.sourcePath = input.sourcePath;
  e.storedSize = e.size;
  return Prepared::Ready;
}

Prepared PrepareWhole(const ReadOnlyFile& source, const VipInput& input, int level,
                      const VipCreator::ChunkProgress& chunkProgress, VipEntry& e) {
  const Prepared result =
      e.method != 0 || e.encrypted ? PrepareInMemory(source, level, e) : PrepareStreamed(source, input, e);
  if (result != Prepared::Ready) return result;
  if (chunkProgress) chunkProgress(e.size);
  return Prepared::Ready;
}

// Encrypts every chunk under keys from a fresh salt and appends each chunk's MAC; an entry
// that cannot be encrypted is marked unreadable, since it cannot be written.
void EncryptChunks(const std::string& password, const std::atomic<bool>& stop, VipEntry& e) {
  VipKeys keys{};
  if (RAND_bytes(e.salt, sizeof e.salt) != 1 || !DeriveVipKeys(password, e.salt, &keys)) {
    e.sourceUnreadable = true;
    keys.Wipe();
    return;
  }
  const uint64_t stride = e.chunkSize / 8;
  e.macs.resize(e.chunkData.size());
  e.storedSize = kVipSaltSize;
  for (size_t i = 0; i < e.chunkData.size() && !stop.load(); ++i) {
    auto& data = e.chunkData[i];
    if (!data.empty() && !VipCounterCrypt(keys.aes, e.chunkCount >= 2 ? VipCounterStart(i, stride) : 1,
                                          data.data(), data.size())) {
      e.sourceUnreadable = true;
      break;
    }
    if (!VipMac(keys.mac, data.data(), data.size(), e.macs[i].data())) {
      e.sourceUnreadable = true;
      break;
    }
    e.storedSize += data.size() + kVipMacSize;
  }
  keys.Wipe();
}

}  // namespace

VipEntry VipCreator::PrepareEntry(const VipInput& input, const VipCreateSettings& settings,
                                  const std::string& password, int threads, ChunkProgress chunkProgress,
                                  const std::atomic<bool>& stop) {
  VipEntry e = EntryFromInput(input, settings, password);
  if (input.isDirectory || input.size == 0) {
    e.method = 0;
    e.encrypted = false;
    return e;
  }
  constexpr bool kSequential = true;
  ReadOnlyFile source;
  if (!source.Open(ToLongPath(input.sourcePath), kSequential) || source.Size() == 0) {
    e.sourceUnreadable = true;
    return e;
  }
  e.size = source.Size();
  if (!ProbeCompressibility(source, settings, e)) {
    e.sourceUnreadable = true;
    return e;
  }
  const ChunkPlan plan = PlanChunks(settings.chunkSize, e.size);
  const Prepared result = plan.count != 0
                              ? PrepareChunks(source, plan, settings.level, threads, chunkProgress, stop, e)
                              : PrepareWhole(source, input, settings.level, chunkProgress, e);
  if (result == Prepared::Unreadable) e.sourceUnreadable = true;
  if (result != Prepared::Ready) return e;
  if (e.encrypted && !e.fromSource && !stop.load()) EncryptChunks(password, stop, e);
  return e;
}

}  // namespace VrellZip
