/*
 * Builds the entry list of an EGG archive by walking its records once, front to back, without
 * decoding any data. Open resets the object, opens the volume set and runs the parse, where a
 * four-byte signature picks the reader for each record. File header, name, time, encryption and
 * block records fill one pending entry, which is stored when the next file header or the end of
 * the walk is reached. The accessors then look up blocks, checksums and encryption records by
 * entry index, so they depend on a completed Open and are emptied by Close.
 */
#include "archive/readers/egg_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "archive/common/text.h"

namespace VrellZip {

namespace {

constexpr uint32_t kMagic = 0x41474745u;  // "EGGA"
constexpr uint32_t kEndOfGroup = 0x08E28222u;
constexpr uint32_t kFileHeader = 0x0A8590E3u;
constexpr uint32_t kFileName = 0x0A8591ACu;
constexpr uint32_t kWindowsInfo = 0x2C86950Bu;
constexpr uint32_t kEncryption = 0x08D1470Fu;
constexpr uint32_t kBlockHeader = 0x02B50C13u;
constexpr uint32_t kSolid = 0x24E5A060u;
constexpr uint32_t kSplit = 0x24F5A262u;
constexpr uint32_t kSplitToo = 0xFFFF0000u;
constexpr uint32_t kComment = 0x04C63672u;
constexpr uint32_t kDummy = 0x07463307u;

const wchar_t* MethodName(uint8_t method) {
  switch (method) {
    case 0: return L"Store";
    case 1: return L"Deflate";
    case 2: return L"BZIP2";
    case 3: return L"AZO";
    case 4: return L"LZMA";
    default: return L"Unknown";
  }
}

}  // namespace

// Reads of the logical stream through a 64 KiB window.
class EggDecoder::EggCursor {
 public:
  explicit EggCursor(EggVolumeSet& set) : set_(set) {}
  bool Read(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
      // Also true when pos was moved back before the window, or while length_ is still 0, so
      // moving pos needs no other bookkeeping.
      if (pos < start_ || pos >= start_ + length_) {
        if (pos >= set_.Total()) return false;
        // The last window is cut to what remains: with 70000 bytes in total and pos at 65536, 4464
        // bytes are requested.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(sizeof window_, set_.Total() - pos));
        uint32_t got = 0;
        // The set's position is set before each refill, so the cursor does not depend on where an
        // earlier read left it.
        set_.position = pos;
        if (!set_.Read(window_, want, got)) return false;
        start_ = pos;
        length_ = got;
      }
      const size_t at = static_cast<size_t>(pos - start_);
      const size_t take = std::min<size_t>(n, length_ - at);
      std::memcpy(dst, window_ + at, take);
      dst += take;
      n -= take;
      pos += take;
    }
    return true;
  }
  template <typename T>
  bool Get(T& v) {
    uint8_t b[sizeof(T)];
    if (!Read(b, sizeof b)) return false;
    uint64_t x = 0;
    // Assembles little-endian values whatever the host's byte order: 45 47 47 41 gives 0x41474745,
    // the magic.
    for (size_t i = 0; i < sizeof b; ++i) x |= static_cast<uint64_t>(b[i]) << (8 * i);
    v = static_cast<T>(x);
    return true;
  }
  // The common prefix of most records: flags (never read), then the payload size.
  bool GetPrefix(uint16_t& size) {
    uint8_t flags = 0;
    return Get(flags) && Get(size);
  }
  // Moves forward; false when that would pass the end of the stream.
  bool Skip(uint64_t n) {
    // The min keeps the subtraction from wrapping when pos is already past the end, and comparing
    // against the remainder avoids overflow in pos + n.
    if (n > set_.Total() - std::min(pos, set_.Total())) return false;
    pos += n;
    return true;
  }
  uint64_t pos = 0;

 private:
  EggVolumeSet& set_;
  uint8_t window_[1 << 16];
  uint64_t start_ = 0;
  size_t length_ = 0;
};

// The entry being collected. Records that arrive while open is false are still consumed, but
// change no entry.
struct EggDecoder::Pending {
  bool open = false;
  DecoderItem item;
  std::vector<EggBlock> blocks;
  bool encryptionMet = false;
  bool recordStored = false;
  EggEncryptionRecord record;
};

ExtractResult EggDecoder::Open(const std::wstring& path) {
  Close();
  path_ = path;
  if (!volumes_.Open(path)) return ExtractResult::NotFound;
  if (!ParseArchive()) {
    Close();
    return ExtractResult::BadArchive;
  }
  return ExtractResult::Ok;
}

// The index equals the position in both items_ and firstBlocks_, so each call must push to both,
// with an empty block for an entry that has none. The full list is kept only for two or more
// blocks.
void EggDecoder::AddItem(DecoderItem&& item, std::vector<EggBlock>&& blocks) {
  item.index = static_cast<uint32_t>(items_.size());
  firstBlocks_.push_back(blocks.empty() ? EggBlock() : blocks.front());
  if (blocks.size() >= 2) multiBlocks_.emplace(item.index, std::move(blocks));
  items_.push_back(std::move(item));
}

void EggDecoder::Finish(Pending& p) {
  if (!p.open) return;
  p.open = false;
  // An entry that never got a usable name is dropped here together with its blocks and encryption
  // record.
  if (p.item.path.empty()) return;
  // Taken before AddItem grows items_, so it matches the index AddItem assigns.
  const uint32_t index = static_cast<uint32_t>(items_.size());
  AddItem(std::move(p.item), std::move(p.blocks));
  if (p.recordStored) encryption_.emplace(index, std::move(p.record));
}

bool EggDecoder::ParseArchive() {
  // On the heap because the cursor carries its 64 KiB window inside it.
  auto cursor = std::make_unique<EggCursor>(volumes_);
  EggCursor& c = *cursor;
  uint32_t magic = 0, headerId = 0, reserved = 0;
  uint16_t version = 0;
  if (!c.Get(magic) || magic != kMagic || !c.Get(version) || !c.Get(headerId) || !c.Get(reserved)) return false;
  Pending p;
  while (c.pos < volumes_.Total()) {
    uint32_t sig = 0;
    // A failed or unknown record ends the walk but not the parse: entries collected so far,
    // including the pending one, are kept. The archive is rejected only if none remain.
    if (!c.Get(sig) || !ReadRecord(c, sig, p)) break;
  }
  Finish(p);
  return !items_.empty();
}

bool EggDecoder::ReadRecord(EggCursor& c, uint32_t sig, Pending& p) {
  switch (sig) {
    // This signature has no payload, so there is nothing more to consume.
    case kEndOfGroup: return true;
    case kFileHeader: return ReadFileHeader(c, p);
    case kFileName: return ReadFileName(c, p);
    case kWindowsInfo: return ReadWindowsInfo(c, p);
    case kEncryption: return ReadEncryption(c, p);
    case kBlockHeader: return ReadBlockHeader(c, p);
    case kSolid:
    case kSplit:
    case kSplitToo:
    case kComment:
    case kDummy: return ReadMarkerRecord(c, sig);
    default: return false;
  }
}

bool EggDecoder::ReadFileHeader(EggCursor& c, Pending& p) {
  // The previous entry must be stored before p is reset, as nothing else marks its end.
  Finish(p);
  p = Pending();
  p.open = true;
  uint32_t fileId = 0;
  uint64_t length = 0;
  const bool ok = c.Get(fileId) && c.Get(length);
  p.item.size = length;
  return ok;
}

bool EggDecoder::ReadFileName(EggCursor& c, Pending& p) {
  uint16_t size = 0;
  bool ok = c.GetPrefix(size);
  if (ok && size >= 0x8000) {
    // Names of 32768 bytes or more are stepped over, leaving the path as it was.
    ok = c.Skip(size);
  } else if (ok && size > 0) {
    std::string bytes(size, '\0');
    ok = c.Read(bytes.data(), size);
    const std::wstring name = ok ? FromUtf8(bytes) : std::wstring();
    if (p.open && !name.empty()) p.item.path = name;
  }
  return ok;
}

bool EggDecoder::ReadWindowsInfo(EggCursor& c, Pending& p) {
  uint16_t size = 0;
  bool ok = c.GetPrefix(size);
  // Nine bytes are the 8-byte time plus the attribute byte. Anything beyond is skipped, so a size
  // of 12 leaves 3 to pass over.
  if (ok && size >= 9) {
    uint64_t time = 0;
    uint8_t attributes = 0;
    ok = c.Get(time) && c.Get(attributes) && c.Skip(size - 9u);
    if (ok && p.open) {
      p.item.creationTime = p.item.modificationTime = time;
      p.item.attributes = attributes;
      p.item.isDirectory = (attributes & 0x80) != 0;
    }
  } else if (ok) {
    ok = c.Skip(size);
  }
  return ok;
}

bool EggDecoder::ReadEncryption(EggCursor& c, Pending& p) {
  uint16_t size = 0;
  bool ok = c.GetPrefix(size);
  if (ok) anyEncrypted_ = true;
  if (ok && p.open) {
    p.item.isEncrypted = true;
    p.encryptionMet = true;
  }
  // An empty record still marks the entry as encrypted, but Encryption() then returns null for it.
  if (ok && size > 0) {
    EggEncryptionRecord rec;
    ok = ReadEncryptionRecord(c, size, rec);
    if (ok && p.open) {
      p.record = std::move(rec);
      p.recordStored = true;
    }
  }
  return ok;
}

// The caller guarantees size is at least 1. consumed counts the bytes read so far, so the final
// skip lands on the record's end even for an unknown method or a payload too short for its fields.
bool EggDecoder::ReadEncryptionRecord(EggCursor& c, uint16_t size, EggEncryptionRecord& rec) {
  bool ok = c.Get(rec.method);
  unsigned consumed = 1;
  // 17 is the method byte, the 12-byte header and the 4-byte CRC.
  if (ok && rec.method == 0 && size >= 17) {
    ok = c.Read(rec.zipCryptoHeader.data(), 12) && c.Get(rec.crc32);
    consumed = 17;
  } else if (ok && (rec.method == 1 || rec.method == 5 || rec.method == 2 || rec.method == 6)) {
    const unsigned saltLength = (rec.method == 1 || rec.method == 5) ? 8 : 16;
    // Method byte, salt and 2-byte verifier: 11 bytes with an 8-byte salt, 19 with a 16-byte one.
    if (size >= 1 + saltLength + 2) {
      rec.salt.resize(saltLength);
      ok = c.Read(rec.salt.data(), saltLength) && c.Read(rec.verifier.data(), 2);
      consumed = 1 + saltLength + 2;
    }
  }
  return ok && c.Skip(size - consumed);
}

bool EggDecoder::ReadBlockHeader(EggCursor& c, Pending& p) {
  uint8_t method = 0, hint = 0;
  uint32_t unpacked = 0, packed = 0, crc = 0, marker = 0;
  if (!(c.Get(method) && c.Get(hint) && c.Get(unpacked) && c.Get(packed) && c.Get(crc) && c.Get(marker))) return false;
  // The end marker is optional. If the four bytes are something else, they already belong to the
  // packed data, so the cursor steps back before the offset is recorded.
  if (marker != kEndOfGroup) c.pos -= 4;
  EggBlock b;
  b.offset = c.pos;
  b.compressedSize = packed;
  b.uncompressedSize = unpacked;
  b.method = method;
  b.crc32 = crc;
  if (p.open) {
    if (p.blocks.empty()) p.item.method = MethodName(method);
    // In a solid archive the entry keeps the size from its file header, and the packed size is
    // replaced, not summed.
    if (solid_) {
      p.item.packedSize = packed;
    } else {
      p.item.packedSize += packed;
      // The first block replaces the header's length and later ones add to it: blocks of 100 and
      // 50 give 150.
      p.item.size = p.blocks.empty() ? unpacked : p.item.size + unpacked;
      p.item.crc32 = crc;
    }
    p.blocks.push_back(b);
  }
  if (solid_) solidBlock_ = b;
  return c.Skip(packed);
}

bool EggDecoder::ReadMarkerRecord(EggCursor& c, uint32_t sig) {
  uint16_t size = 0;
  const bool ok = c.GetPrefix(size) && c.Skip(size);
  // Affects only block headers read after this record, since they test the flag as they are
  // parsed.
  if (ok && sig == kSolid) solid_ = true;
  return ok;
}

void EggDecoder::Close() {
  volumes_.Close();
  items_.clear();
  firstBlocks_.clear();
  multiBlocks_.clear();
  encryption_.clear();
  solid_ = false;
  solidBlock_ = EggBlock();
  // Swapping with an empty vector releases the cache's memory, which clear() would keep.
  std::vector<uint8_t>().swap(solidCache_);
  anyEncrypted_ = false;
  path_.clear();
  doneBytes_ = totalBytes_ = itemDone_ = itemSize_ = 0;
}

// Null means the entry has fewer than two blocks; firstBlocks_ covers that case.
const std::vector<EggBlock>* EggDecoder::Blocks(uint32_t index) const {
  const auto it = multiBlocks_.find(index);
  return it == multiBlocks_.end() ? nullptr : &it->second;
}

uint32_t EggDecoder::EntryCrc(uint32_t index) const {
  if (index >= items_.size()) return 0;
  const std::vector<EggBlock>* blocks = Blocks(index);
  if (!blocks || solid_) return items_[index].crc32;
  uLong crc = 0;
  // Joins the per-block CRCs into that of the whole entry without touching the data. Starting from
  // 0, the CRC of no bytes, the first round yields the first block's own value. Block order
  // matters.
  for (const EggBlock& b : *blocks) crc = crc32_combine(crc, b.crc32, static_cast<z_off_t>(b.uncompressedSize));
  return static_cast<uint32_t>(crc);
}

const EggEncryptionRecord* EggDecoder::Encryption(uint32_t index) const {
  const auto it = encryption_.find(index);
  return it == encryption_.end() ? nullptr : &it->second;
}

// Either pointer may be null. The two counters are loaded separately, so the pair may not belong
// to the same instant.
void EggDecoder::GetProgress(uint64_t* doneBytes, uint64_t* totalBytes) const {
  if (doneBytes) *doneBytes = doneBytes_.load();
  if (totalBytes) *totalBytes = totalBytes_.load();
}

void EggDecoder::GetItemProgress(uint64_t* doneBytes, uint64_t* totalBytes) const {
  if (doneBytes) *doneBytes = itemDone_.load();
  if (totalBytes) *totalBytes = itemSize_.load();
}

}  // namespace VrellZip
