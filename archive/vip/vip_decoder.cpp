/*
 * Reads an archive spread over one or more volumes, lists its entries and extracts them. Open
 * finds the end record in the tail of the last volume, joins the volumes into one range of offsets
 * and parses the central index into three lists that share one index per entry. A damaged index
 * may still be listed, but extraction first goes through CheckArchive, whose verdict is kept until
 * Close. ExtractToBuffer then compares the local record with its central copy, reads the chunk
 * table, derives the keys and decodes the chunks; ExtractToFile and ExtractAll build on it.
 */
#include "archive/vip/vip_decoder.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/readers/unified_decoder.h"
#include "archive/vip/vip_output.h"

namespace VrellZip {
namespace {

// A DEFLATE stream inflates to at most 1032 times its size (plus its end):
// larger plain lengths are damage, refused before anything is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The archive hash is taken over the volumes in pieces of this size.
constexpr size_t kHashPiece = 1 << 20;

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

VipDecoder::VipDecoder() { ResetEndRecord(); }
VipDecoder::~VipDecoder() { Close(); }

// Leaves a blank end record with its signature, a 1 at byte 4 and its own size at byte 6, so that
// endRecord_ holds no bytes of an earlier archive; Open overwrites it whole once a real one is
// found.
void VipDecoder::ResetEndRecord() {
  endRecord_.fill(0);
  std::memcpy(endRecord_.data(), kVipEndSignature, 4);
  endRecord_[4] = 1;
  endRecord_[6] = kVipEndRecordSize;
}

// Open starts with this, so nothing from the previous archive is left if it fails early. The
// password and the progress callback are kept, which lets a caller set them before Open.
void VipDecoder::Close() {
  CloseVolumes();
  items_.clear();
  locations_.clear();
  centrals_.clear();
  archivePath_.clear();
  endOffset_ = 0;
  indexIntact_ = false;
  archiveChecked_ = false;
  archiveVerdict_ = ExtractResult::Ok;
  open_ = false;
  anyEncrypted_ = false;
  ResetEndRecord();
}

void VipDecoder::CloseVolumes() { volumes_.clear(); }

uint64_t VipDecoder::ArchiveSize() const {
  return volumes_.empty() ? 0 : volumes_.back().start + volumes_.back().size;
}

// Each volume starts where the one before it ends: sizes of 100, 100 and 40 give starts of 0, 100
// and 200 and an archive size of 240. One volume that cannot be opened closes them all, so
// volumes_ is never left half filled by a failure here.
bool VipDecoder::OpenVolumes(unsigned count) {
  CloseVolumes();
  const unsigned n = count < 2 ? 1 : count;
  uint64_t start = 0;
  for (unsigned k = 1; k <= n; ++k) {
    VipVolume v;
    v.file = std::make_unique<ReadOnlyFile>();
    if (!v.file->Open(ToLongPath(VipVolumePath(archivePath_, k, n)))) {
      CloseVolumes();
      return false;
    }
    v.size = v.file->Size();
    v.start = start;
    start += v.size;
    volumes_.push_back(std::move(v));
  }
  return true;
}

// A read may cross volumes: with volumes of 100 bytes each, 30 bytes at offset 90 take 10 from the
// first and 20 from the second. On failure the front of the buffer may already be overwritten. A
// length of 0 succeeds at any offset.
bool VipDecoder::ReadAt(uint64_t offset, void* buffer, size_t length) const {
  auto* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const VipVolume* vol = nullptr;
    for (const auto& v : volumes_) {
      // The first test keeps the unsigned subtraction from wrapping for volumes that start after
      // the offset.
      if (offset >= v.start && offset - v.start < v.size) {
        vol = &v;
        break;
      }
    }
    if (!vol) return false;
    const uint64_t inVolume = offset - vol->start;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, vol->size - inVolume));
    size_t got = 0;
    // A short read is continued by the next round; a read of no bytes has to fail, or the loop
    // would never end.
    if (!vol->file->ReadAt(inVolume, out, want, &got) || got == 0) return false;
    out += got;
    offset += got;
    length -= got;
  }
  return true;
}

// Looks for the byte at offset - 1, so an offset exactly on a boundary belongs to the earlier
// volume: with two volumes of 100 bytes, 100 gives 0 and 101 gives 1. For a volume that starts
// after that byte the subtraction wraps to a huge value and the test fails, as it should.
uint16_t VipDecoder::VolumeBefore(uint64_t offset) const {
  for (size_t k = 0; offset > 0 && k < volumes_.size(); ++k)
    if (offset - 1 - volumes_[k].start < volumes_[k].size) return static_cast<uint16_t>(k);
  return 0;
}

ExtractResult VipDecoder::Open(const std::wstring& path) {
  Close();
  archivePath_ = path;
  VipEndRecord end;
  uint64_t endInLast = 0;
  {
    ReadOnlyFile last;
    if (!last.Open(path)) return ExtractResult::NotFound;
    if (last.Size() < kVipEndRecordSize) return ExtractResult::BadArchive;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(last.Size(), kVipEndSearch));
    std::vector<uint8_t> tail(tailSize);
    size_t got = 0;
    if (!last.ReadAt(last.Size() - tailSize, tail.data(), tailSize, &got) || got < kVipEndRecordSize)
      return ExtractResult::BadArchive;
    const long long at = FindVipEndRecord(tail.data(), got);
    if (at < 0) return ExtractResult::BadArchive;
    std::memcpy(endRecord_.data(), tail.data() + at, kVipEndRecordSize);
    end = GetEndRecord(endRecord_.data());
    // Turns the position within the tail into one within the last volume: a file of 5000 bytes, a
    // tail of 1000 and a record found at 900 give 4900.
    endInLast = last.Size() - tailSize + static_cast<uint64_t>(at);
  }
  // Volumes are counted from 0 in the end record, so a lastVolume of 2 opens three. A missing
  // volume is reported as NotFound, like a missing archive.
  if (!OpenVolumes(end.lastVolume + 1u)) return ExtractResult::NotFound;
  endOffset_ = volumes_.back().start + std::min(endInLast, volumes_.back().size);

  const auto fail = [this] {
    CloseVolumes();
    return ExtractResult::BadArchive;
  };
  // The index lies inside the archive, so its size bounds what is allocated.
  if (end.indexSize == 0 || end.indexSize > ArchiveSize() || end.indexOffset > ArchiveSize() - end.indexSize)
    return fail();
  // The bound above subtracts the index size from the archive size instead of adding it to the
  // offset, so a huge stored offset cannot wrap around and pass.
  std::vector<uint8_t> index(static_cast<size_t>(end.indexSize));
  if (!ReadAt(end.indexOffset, index.data(), index.size())) return fail();

  // Whatever the listing makes of a damaged index, extraction refuses it: the
  // records fill the index exactly, as many as the end record counts, in the
  // writer's layout, and the index ends where the end record begins.
  bool intact = end.version == 1 && GetLe16(endRecord_.data() + 6) == kVipEndRecordSize &&
                AllZero(endRecord_.data() + 76, 8) && end.entries == end.totalEntries &&
                end.indexOffset + end.indexSize == endOffset_ && end.indexVolume == VolumeBefore(end.indexOffset);
  // pos never exceeds index.size(), whichever branch moves it; the unsigned subtraction in the
  // loop condition depends on that.
  size_t pos = 0;
  while (index.size() - pos >= kVipCentralRecordSize) {
    const uint8_t* r = index.data() + pos;
    if (std::memcmp(r, kVipCentralSignature, 4) != 0) break;
    const VipEntryHeader h = GetEntryHeader(r);
    // The record's own size field decides where the name starts. A size other than the expected
    // one is still followed for the listing, but marks the index as not intact.
    const uint16_t recordSize = GetLe16(r + 72);
    if (recordSize != kVipCentralRecordSize || !AllZero(r + 60, 4)) intact = false;
    const size_t nameStart = pos + recordSize;
    DecoderItem item;
    VipCentralCopy copy;
    // Takes bytes 4 to 59 of the record, the same range LocalMatchesCentral later compares in the
    // local record. Bytes 60 to 63 must be zero, 64 holds the local offset and 72 the record size.
    std::memcpy(copy.fields.data(), r + 4, copy.fields.size());
    if (nameStart <= index.size() && h.nameLength <= index.size() - nameStart) {
      copy.name.assign(reinterpret_cast<const char*>(index.data() + nameStart), h.nameLength);
      // Names are the bytes of their file system names: bytes of invalid UTF-8 come back
      // as U+DC80..U+DCFF and extract as themselves.
      std::wstring name = PathFromOs(copy.name);
      for (auto& c : name)
        if (c == L'/') c = L'\\';
      item.path = std::move(name);
      // A record size below the record's own length must still move on.
      pos = std::max(nameStart + h.nameLength, pos + 1);
    } else {
      // A name running past the index: listed without one, the next record
      // sought where the name would have started, which may be the index's end.
      intact = false;
      pos = std::min(index.size(), std::max(nameStart, pos + 1));
    }
    item.size = h.size;
    item.packedSize = h.storedSize;
    item.crc32 = h.crc32;
    item.attributes = h.attributes;
    item.creationTime = h.created;
    item.modificationTime = h.modified;
    item.isDirectory = (h.flags & kVipFlagDirectory) != 0;
    item.isEncrypted = (h.flags & kVipFlagEncrypted) != 0;
    item.index = static_cast<uint32_t>(items_.size());
    item.method = h.method == 0 ? L"Store" : h.method == 8 ? L"Deflate" : L"Unknown";
    if (item.isEncrypted) anyEncrypted_ = true;
    items_.push_back(std::move(item));
    // One element goes into each of items_, locations_ and centrals_ per record, also for a record
    // whose name was lost, so that one index fits all three.
    locations_.push_back({GetLe64(r + 64), h.method, h.encryption, h.chunkSize, h.chunkCount, h.flags});
    centrals_.push_back(std::move(copy));
  }
  // Bytes left over after the last record, or a count that differs from the end record, do not
  // stop the listing; they only make CheckArchive refuse extraction.
  if (pos != index.size() || items_.size() != end.entries) intact = false;
  if (items_.empty() && end.totalEntries != 0) return fail();
  indexIntact_ = intact;
  open_ = true;
  return ExtractResult::Ok;
}

ExtractResult VipDecoder::CheckArchive() {
  if (archiveChecked_) return archiveVerdict_;
  archiveChecked_ = true;
  // Set before any work, so the early return below and a failed read or digest step all leave
  // BadArchive as the stored verdict.
  archiveVerdict_ = ExtractResult::BadArchive;
  if (!indexIntact_) return archiveVerdict_;
  const VipEndRecord end = GetEndRecord(endRecord_.data());
  // A writer without the system hash service stores zeros: nothing to compare.
  if (AllZero(end.hash.data(), end.hash.size())) return archiveVerdict_ = ExtractResult::Ok;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return archiveVerdict_ = ExtractResult::OutOfMemory;
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  // No larger than the data to hash, so a small archive does not allocate a full piece. For
  // 2,500,000 bytes the loop reads 1,048,576 twice and then 402,848.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kHashPiece, endOffset_)));
  for (uint64_t at = 0; ok && at < endOffset_;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), endOffset_ - at));
    ok = ReadAt(at, piece.data(), n) && EVP_DigestUpdate(ctx, piece.data(), n) == 1;
    at += n;
  }
  uint8_t digest[32];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1 && length == sizeof digest;
  EVP_MD_CTX_free(ctx);
  if (ok && std::memcmp(digest, end.hash.data(), sizeof digest) == 0) archiveVerdict_ = ExtractResult::Ok;
  return archiveVerdict_;
}

// The central copy gives the name's length and bytes here, and the local record must repeat both
// its fields and its name. ExtractToBuffer relies on this before it uses any size or flag of the
// local record.
bool VipDecoder::LocalMatchesCentral(uint32_t index, const uint8_t record[kVipLocalRecordSize],
                                     uint64_t namePos) const {
  const VipCentralCopy& c = centrals_[index];
  if (std::memcmp(record + 4, c.fields.data(), c.fields.size()) != 0 || !AllZero(record + 60, 2) ||
      GetLe16(record + 62) != kVipLocalRecordSize)
    return false;
  std::string name(c.name.size(), '\0');
  return ReadAt(namePos, name.data(), name.size()) && name == c.name;
}

// An entry in one piece has no table, so pos stays where it is. Otherwise pos ends on the byte
// after the table, which is the salt of an encrypted entry or the first chunk of a plain one.
ExtractResult VipDecoder::ReadChunkTable(const VipEntryHeader& h, uint64_t& pos,
                                         std::vector<VipChunkEntry>& table) const {
  table.clear();
  if (h.chunkCount < 2) return ExtractResult::Ok;
  const uint64_t archiveSize = ArchiveSize();
  const bool encrypted = (h.flags & kVipFlagEncrypted) != 0;
  std::vector<uint8_t> raw(h.chunkCount * kVipChunkEntrySize);
  if (!ReadAt(pos, raw.data(), raw.size())) return ExtractResult::IoError;
  pos += raw.size();
  for (uint16_t i = 0; i < h.chunkCount; ++i) table.push_back(GetChunkEntry(raw.data() + i * kVipChunkEntrySize));
  // The table adds up to the sizes of the records.
  uint64_t stored = encrypted ? kVipSaltSize + h.chunkCount * kVipMacSize : 0, plain = 0;
  for (const auto& c : table) {
    if (c.storedLength > archiveSize) return ExtractResult::DataError;
    stored += c.storedLength;
    plain += c.plainLength;
  }
  if (stored != h.storedSize || plain != h.size) return ExtractResult::DataError;
  return ExtractResult::Ok;
}

// Expects pos on the first chunk, past any salt, and out empty, because the size check measures
// out from its start. On failure out may hold the chunks decoded so far.
ExtractResult VipDecoder::DecodeChunks(const VipEntryHeader& h, const std::vector<VipChunkEntry>& table,
                                       const VipKeys& keys, uint64_t pos, std::vector<uint8_t>& out) const {
  const uint64_t archiveSize = ArchiveSize();
  const bool encrypted = (h.flags & kVipFlagEncrypted) != 0;
  // Goes into the counter start of each chunk, so it has to be the value used for encryption. A
  // chunk size of 0x400000 gives 524288; without one, a stored size of 1000 gives 126, and the
  // added 1 keeps it above zero for tiny entries.
  const uint64_t stride = h.chunkSize != 0 ? h.chunkSize / 8 : h.storedSize / 8 + 1;
  const unsigned chunks = std::max<unsigned>(h.chunkCount, 1);
  std::vector<uint8_t> stored;
  for (unsigned i = 0; i < chunks; ++i) {
    uint64_t storedLength, plainLength;
    uint32_t expected;
    if (h.chunkCount < 2) {
      // The subtraction below is unsigned and would wrap for a smaller stored size.
      if (encrypted && h.storedSize < 2 * kVipMacSize) return ExtractResult::DataError;
      storedLength = encrypted ? h.storedSize - 2 * kVipMacSize : h.storedSize;
      plainLength = h.size;
      expected = h.crc32;
    } else {
      storedLength = table[i].storedLength;
      plainLength = table[i].plainLength;
      expected = table[i].crc32;
    }
    // Tested before either buffer grows: 10 stored bytes may claim at most 10384 plain ones, and
    // the chunks together may not exceed the entry's size.
    if (storedLength > archiveSize || plainLength > kMaxDeflateRatio * storedLength + 64 ||
        out.size() + plainLength > h.size)
      return ExtractResult::DataError;
    stored.resize(static_cast<size_t>(storedLength));
    if (storedLength && !ReadAt(pos, stored.data(), stored.size())) return ExtractResult::IoError;
    pos += storedLength;
    if (encrypted) {
      uint8_t mac[kVipMacSize], want[kVipMacSize];
      if (!ReadAt(pos, mac, sizeof mac)) return ExtractResult::IoError;
      pos += sizeof mac;
      // The MAC covers the bytes as stored, so it is computed before they are decrypted in place.
      if (!VipMac(keys.mac, stored.data(), stored.size(), want)) return ExtractResult::Failed;
      // No verifier is stored: with the archive checked, a first chunk that
      // fails its MAC was keyed from another password; a later one is damage.
      if (std::memcmp(mac, want, sizeof mac) != 0) return i == 0 ? ExtractResult::WrongPassword : ExtractResult::DataError;
      if (!VipCounterCrypt(keys.aes, VipCounterStart(i, stride), stored.data(), stored.size()))
        return ExtractResult::Failed;
    }
    const size_t before = out.size();
    // Equal lengths mean the chunk was stored as it is, even in a Deflate entry: 500 stored for
    // 500 plain is copied, 500 for 1200 is inflated. With method 0 the lengths must be equal.
    if (plainLength != storedLength && h.method != 0) {
      if (h.method != 8) return ExtractResult::DataError;
      out.resize(before + static_cast<size_t>(plainLength));
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      if (!d) return ExtractResult::OutOfMemory;
      size_t actual = 0;
      const libdeflate_result r =
          libdeflate_deflate_decompress(d, stored.data(), stored.size(), out.data() + before, plainLength, &actual);
      libdeflate_free_decompressor(d);
      // Since a place for the actual size is passed, libdeflate reports success even when the
      // stream ends early, so the size has to be compared as well.
      if (r != LIBDEFLATE_SUCCESS || actual != plainLength) return ExtractResult::DataError;
    } else {
      if (plainLength != storedLength) return ExtractResult::DataError;
      out.insert(out.end(), stored.begin(), stored.end());
    }
    // An encrypted chunk has passed its MAC: the password is right, the CRC wrong.
    if (Crc32(0, out.data() + before, static_cast<size_t>(plainLength)) != expected) return ExtractResult::CrcError;
  }
  return ExtractResult::Ok;
}

ExtractResult VipDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  lastFailure_ = ExtractionFailure();
  if (!open_ || index >= items_.size()) return ExtractResult::Failed;
  // Comes before anything that depends on the password, so that a MAC failure in the first chunk
  // can be read as a wrong password and not as a damaged archive.
  if (const ExtractResult r = CheckArchive(); r != ExtractResult::Ok) return r;
  if (items_[index].isDirectory) {
    out.clear();
    return ExtractResult::Ok;
  }
  const uint64_t archiveSize = ArchiveSize();
  const uint64_t local = locations_[index].localOffset;
  uint8_t record[kVipLocalRecordSize];
  if (!ReadAt(local, record, sizeof record)) return ExtractResult::IoError;
  if (std::memcmp(record, kVipLocalSignature, 4) != 0) return ExtractResult::DataError;
  const VipEntryHeader h = GetEntryHeader(record);
  const bool encrypted = (h.flags & kVipFlagEncrypted) != 0;
  if (!LocalMatchesCentral(index, record, local + kVipLocalRecordSize)) return ExtractResult::DataError;
  // After the local record come the name, the chunk table if there is one, the salt if encrypted,
  // and then the chunks; pos moves through them in this order.
  uint64_t pos = local + kVipLocalRecordSize + h.nameLength;
  // Everything an entry stores lies inside the archive.
  if (h.storedSize > archiveSize) return ExtractResult::DataError;

  std::vector<VipChunkEntry> table;
  if (const ExtractResult r = ReadChunkTable(h, pos, table); r != ExtractResult::Ok) return r;

  VipKeys keys{};
  if (encrypted) {
    uint8_t salt[kVipSaltSize];
    if (!ReadAt(pos, salt, sizeof salt)) return ExtractResult::IoError;
    pos += sizeof salt;
    if (password_.empty()) return ExtractResult::PasswordRequired;
    if (!DeriveVipKeys(ToUtf8(password_), salt, &keys)) return ExtractResult::Failed;
  }
  // Wipes the keys on each way out from here on, the error returns included.
  struct Wiper {
    VipKeys& k;
    ~Wiper() { k.Wipe(); }
  } wiper{keys};

  // Bounds the reservation below by what the whole archive could inflate to, as the size comes
  // from the file.
  if (h.size > kMaxBufferedEntry || h.size > kMaxDeflateRatio * archiveSize + 64) return ExtractResult::DataError;
  out.clear();
  out.reserve(static_cast<size_t>(h.size));
  if (const ExtractResult r = DecodeChunks(h, table, keys, pos, out); r != ExtractResult::Ok) return r;
  // A split entry's records hold the CRC of its whole content besides the chunks' own.
  if (h.chunkCount >= 2 && Crc32(0, out.data(), out.size()) != h.crc32) return ExtractResult::CrcError;
  return ExtractResult::Ok;
}

void CreateFolderChain(const std::wstring& path, int depth) {
  if (path.empty() || depth > 128) return;
  struct stat st {};
  if (::stat(PathToOs(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  // For a/b/c the calls go down to a, then the folders are made on the way back: a, a/b, a/b/c. A
  // separator at position 0 ends the descent, so a root is not cut to an empty path.
  const size_t sep = path.find_last_of(L"\\/");
  if (sep != std::wstring::npos && sep > 0) CreateFolderChain(path.substr(0, sep), depth + 1);
  ::mkdir(PathToOs(path).c_str(), 0777);
}

ExtractResult VipDecoder::ExtractToFile(uint32_t index, const std::wstring& outPath) {
  lastFailure_ = ExtractionFailure();
  if (!open_ || index >= items_.size()) return ExtractResult::Failed;
  const std::wstring target = ToLongPath(outPath);
  if (items_[index].isDirectory) {
    if (const ExtractResult r = CheckArchive(); r != ExtractResult::Ok) return r;
    CreateFolderChain(target);
    return ExtractResult::Ok;
  }
  const size_t sep = target.find_last_of(L'/');
  if (sep != std::wstring::npos && sep > 0) CreateFolderChain(target.substr(0, sep));
  // The entry is decoded and checked whole in memory before the file is written, so a wrong
  // password or a CRC error leaves an existing target untouched. The parent folders are already
  // made by then.
  std::vector<uint8_t> data;
  const ExtractResult r = ExtractToBuffer(index, data);
  if (r != ExtractResult::Ok) return r;
  int error = 0;
  if (WriteWholeFile(target, data.data(), data.size(), items_[index].modificationTime, &error)) return ExtractResult::Ok;
  lastFailure_.index = index;
  lastFailure_.cause = WithSystemError(L"file not written", error);
  return ExtractResult::IoError;
}

ExtractResult VipDecoder::ExtractAll(const std::wstring& destDir) {
  lastFailure_ = ExtractionFailure();
  if (!open_) return ExtractResult::Failed;
  // Also when the check below skips every entry the archive holds.
  if (const ExtractResult r = CheckArchive(); r != ExtractResult::Ok) return r;
  const uint64_t n = items_.size();
  for (uint32_t i = 0; i < n; ++i) {
    const std::wstring& path = items_[i].path;
    // A refused path is passed over without an error or a progress call: with three entries and
    // the second refused, the callback sees 1 of 3 and then 3 of 3.
    if (!IsSafeEntryPath(destDir, path)) continue;
    const ExtractResult r = ExtractToFile(i, destDir + L"\\" + path);
    if (r != ExtractResult::Ok) {
      // Set after the call because ExtractToFile clears lastFailure_ at its start; a cause it
      // recorded is kept. The first failure ends the run, and files already written stay.
      lastFailure_.index = i;
      return r;
    }
    if (progress_ && !progress_(path, i + 1, n)) return ExtractResult::Cancelled;
  }
  return ExtractResult::Ok;
}

}  // namespace VrellZip
