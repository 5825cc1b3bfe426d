/*
 * Reads ALZ archives: Open scans the local headers in file order and fills items_ together with
 * parallel vectors that hold what Decode needs for the same entry index. Decode is the common path
 * from packed bytes to a sink, whether the caller wants one buffer, one file or many files. For
 * many files ExtractIndices starts workers that take entries from one Shared state, and each
 * worker opens path_ again for itself. Output on disk goes through a StagedFile that is committed
 * only after Decode has returned Ok. Open must have succeeded before an extraction, and the
 * password must be set before an encrypted entry is decoded.
 */
#include "archive/readers/alz_decoder.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"
#include "archive/readers/unified_decoder.h"
#include "archive/readers/zip_crypto.h"
#include "archive/readers/zip_items.h"

namespace VrellZip {

namespace {

// Upper bound on the packed data one Decode call holds at a time; a smaller entry gets a buffer of
// just its packed size.
constexpr size_t kReadPiece = 1 << 20;
constexpr size_t kInflatePiece = 256 << 10;

// The lowest byte comes first: 34 12 with width 2 gives 0x1234. width may be at most 8, since a
// shift by 64 bits or more is undefined.
uint64_t LittleEndian(const uint8_t* p, unsigned width) {
  uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// A name in the system code page; bytes it does not map keep their value as
// U+DC80..U+DCFF, so that the name still turns back into its own bytes on disk.
std::wstring LegacyName(const std::string& bytes) {
  std::wstring out;
  if (DecodeCodePage(bytes.data(), bytes.size(), SystemAnsiCodePage(), true, out)) return out;
  return PathFromOs(bytes);
}

// lstat looks at the link itself, so a link whose target is missing counts too. A path that cannot
// be examined gives false.
bool IsLink(const std::wstring& path) {
  struct stat st {};
  return ::lstat(PathToOs(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Anything but a folder at path (a file, a link, a device).
bool IsNonFolder(const std::wstring& path) {
  struct stat st {};
  return ::lstat(PathToOs(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::wstring WithSlashes(std::wstring p) {
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return p;
}

// Only root has its backslashes turned, so the caller converts rel first. "out\x" and "a.txt" give
// "out/x/a.txt", and a slash already ending root is not doubled.
std::wstring JoinBelow(const std::wstring& root, const std::wstring& rel) {
  std::wstring out = WithSlashes(root);
  if (out.empty() || out.back() != L'/') out += L'/';
  return out + rel;
}

// Lets Decode write into a StagedFile without knowing of it. It keeps a reference, so the file
// must outlive the sink, and committing stays with the caller.
class StagedSink final : public EntrySink {
 public:
  explicit StagedSink(StagedFile& file) : file_(file) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  StagedFile& file_;
};

}  // namespace

// Sequential reads of the headers through a small window; data is skipped by
// moving the position, never read.
class AlzCursor {
 public:
  explicit AlzCursor(const ReadOnlyFile& file) : file_(file) {}
  // Fills out completely or returns false, at the end of the file as well as on a read error;
  // after false, pos_ may already have moved over the bytes that were copied.
  bool Read(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
      // ParseLocalHeader also sets pos_ directly, so the window is checked on each pass. A jump
      // that lands inside it costs no read, and the initial length of 0 forces the first load.
      if (pos_ < winStart_ || pos_ >= winStart_ + winLen_) {
        size_t got = 0;
        if (!file_.ReadAt(pos_, window_, sizeof window_, &got) || got == 0) return false;
        winStart_ = pos_;
        winLen_ = got;
      }
      const size_t at = static_cast<size_t>(pos_ - winStart_);
      // Stops at the window's edge: 9 bytes wanted at offset 65530 of a full window are taken as
      // 6, then 3 after a refill.
      const size_t take = std::min(n, winLen_ - at);
      std::memcpy(dst, window_ + at, take);
      dst += take;
      n -= take;
      pos_ += take;
    }
    return true;
  }
  uint64_t pos_ = 0;

 private:
  const ReadOnlyFile& file_;
  uint8_t window_[1 << 16];
  uint64_t winStart_ = 0;
  size_t winLen_ = 0;
};

// The scan stops at the first unknown signature, failed read or cut entry, and what was listed up
// to there stays usable. Only a scan that lists nothing gives BadArchive.
ExtractResult AlzDecoder::Open(const std::wstring& path) {
  Close();
  // Kept because the workers open the archive again by this path.
  path_ = path;
  if (!file_.Open(path)) {
    path_.clear();
    return ExtractResult::NotFound;
  }
  fileSize_ = file_.Size();
  auto cursor = std::make_unique<AlzCursor>(file_);
  while (fileSize_ > 0 && cursor->pos_ < fileSize_) {
    uint8_t sig[4];
    if (!cursor->Read(sig, 4)) break;
    if (std::memcmp(sig, "ALZ\x01", 4) == 0) {
      uint8_t skip[4];
      if (!cursor->Read(skip, 4)) break;
    } else if (std::memcmp(sig, "BLZ\x01", 4) == 0) {
      if (!ParseLocalHeader(*cursor)) break;
    } else {
      break;
    }
  }
  scanPos_ = cursor->pos_;
  if (items_.empty()) {
    Close();
    return ExtractResult::BadArchive;
  }
  return ExtractResult::Ok;
}

// One local header after its signature; false ends the scan.
bool AlzDecoder::ParseLocalHeader(AlzCursor& cursor) {
  // Name length (2 bytes), attributes (1), DOS time (4) and descriptor (1); the ninth byte is
  // consumed but not used. The descriptor's high half is the width of each size field and its bit
  // 0 marks encryption: 0x21 means an encrypted entry whose two sizes take 2 bytes each.
  uint8_t fixed[9];
  if (!cursor.Read(fixed, sizeof fixed)) return false;
  const unsigned nameLength = static_cast<unsigned>(LittleEndian(fixed, 2));
  const uint8_t attributes = fixed[2];
  const uint32_t dosTime = static_cast<uint32_t>(LittleEndian(fixed + 3, 4));
  const uint8_t descriptor = fixed[7];
  const unsigned width = descriptor >> 4;
  uint8_t method = 0;
  uint32_t crc = 0;
  uint64_t packed = 0, unpacked = 0;
  // With width 0 the record has no method, CRC or sizes, so packed stays 0 and the entry is listed
  // only if it is a folder.
  if (width != 0) {
    uint8_t more[6];
    if (!cursor.Read(more, sizeof more)) return false;
    method = more[0];
    crc = static_cast<uint32_t>(LittleEndian(more + 2, 4));
    if (width == 1 || width == 2 || width == 4 || width == 8) {
      uint8_t sizes[16];
      if (!cursor.Read(sizes, 2 * width)) return false;
      packed = LittleEndian(sizes, width);
      unpacked = LittleEndian(sizes + width, width);
    }
  }
  // A name of no length, or one too long to be real: nothing more of the record is
  // consumed, and the scan goes on right after its fixed fields.
  if (nameLength == 0 || nameLength >= 4096) return true;
  std::string nameBytes(nameLength, '\0');
  if (!cursor.Read(nameBytes.data(), nameLength)) return false;
  const bool isEncrypted = (descriptor & 1) != 0;
  // These 12 bytes stand between the name and the data. They are read here, before dataOffset is
  // taken, and kept for Decode, which needs them to bring the keys to the right state.
  std::array<uint8_t, 12> header {};
  if (isEncrypted) {
    if (!cursor.Read(header.data(), header.size())) return false;
    encrypted_ = true;
  }
  // The data cannot reach past the end of the file: a larger packed size is cut to
  // what the file holds (the entry then fails its extraction, the scan ends).
  const uint64_t dataOffset = cursor.pos_;
  // The comparison keeps the unsigned subtraction from wrapping. With a file of 1000 bytes, data
  // at 900 and a packed size of 300, available is 100, packed becomes 100 and the scan ends after
  // this entry.
  const uint64_t available = dataOffset <= fileSize_ ? fileSize_ - dataOffset : 0;
  const bool truncated = packed > available;
  if (truncated) packed = available;

  DecoderItem item;
  item.path = LegacyName(nameBytes);
  item.size = unpacked;
  item.packedSize = packed;
  item.crc32 = crc;
  item.attributes = attributes;
  // The upper half of the DOS value is the date and the lower half the time.
  item.modificationTime = DosDateTimeToUtcFileTime(static_cast<uint16_t>(dosTime >> 16),
                                                   static_cast<uint16_t>(dosTime & 0xFFFF), 0);
  item.isDirectory = (attributes & 0x10) != 0;
  item.isEncrypted = isEncrypted;
  if (!item.path.empty() && (item.isDirectory || packed > 0)) {
    // The index is the entry's position in items_ and in the four vectors below; all five must
    // grow together or Decode would pair an entry with another one's data.
    item.index = static_cast<uint32_t>(items_.size());
    items_.push_back(std::move(item));
    dataOffsets_.push_back(dataOffset);
    packedSizes_.push_back(packed);
    methods_.push_back(method);
    cryptHeaders_.push_back(header);
  }
  // Moves to the next signature whether or not the entry was listed.
  cursor.pos_ = dataOffset + packed;
  return !truncated;
}

// Drops all that belongs to the open archive. The password and the callbacks stay, so they may be
// set before Open, which calls this first.
void AlzDecoder::Close() {
  file_.Close();
  items_.clear();
  dataOffsets_.clear();
  packedSizes_.clear();
  methods_.clear();
  cryptHeaders_.clear();
  encrypted_ = false;
  fileSize_ = 0;
  scanPos_ = 0;
  path_.clear();
}

// Either pointer may be null. The atomics allow a call while workers run, but the two values are
// loaded separately.
void AlzDecoder::GetProgress(uint64_t* doneBytes, uint64_t* totalBytes) const {
  if (doneBytes) *doneBytes = doneBytes_.load();
  if (totalBytes) *totalBytes = totalBytes_.load();
}

// Changes no member and reads through the file it is given, so workers can run it side by side,
// each with its own file. index must be in range. On failure the sink may already hold part of the
// entry, which the caller must not keep.
ExtractResult AlzDecoder::Decode(const ReadOnlyFile& file, uint32_t index, EntrySink& sink) const {
  const DecoderItem& item = items_[index];
  if (item.isDirectory) return ExtractResult::Ok;  // a folder has no bytes
  const uint8_t method = methods_[index];
  // Method 0 is stored data, method 2 is deflate.
  if (method != 0 && method != 2) return ExtractResult::Unsupported;
  std::unique_ptr<ZipCryptoKeys> keys;
  if (item.isEncrypted) {
    if (password_.empty()) return ExtractResult::PasswordRequired;
    std::string pw;
    EncodeCodePage(password_, SystemAnsiCodePage(), pw);
    keys = std::make_unique<ZipCryptoKeys>(pw);
    // A copy, since Decrypt works in place and the stored header must serve later attempts.
    // Decrypting it also advances the keys to where the first data byte needs them, so it has to
    // come before the data.
    std::array<uint8_t, 12> header = cryptHeaders_[index];
    keys->Decrypt(header.data(), header.size());
    // The last header byte must equal the top byte of the CRC: 0x1A for 0x1A2B3C4D. One byte lets
    // about one wrong password in 256 through; that one is left to the data and CRC checks.
    if (header[11] != static_cast<uint8_t>(item.crc32 >> 24)) return ExtractResult::WrongPassword;
  }
  z_stream z {};
  bool inflating = false;
  if (method == 2) {
    // Negative window bits select raw deflate, with no zlib header or trailer, and a 32 KiB
    // window.
    if (inflateInit2(&z, -15) != Z_OK) return ExtractResult::OutOfMemory;
    inflating = true;
  }
  // Frees zlib's state on each return below; on is true only once inflateInit2 has succeeded.
  struct InflateEnd {
    z_stream* z;
    bool on;
    ~InflateEnd() {
      if (on) inflateEnd(z);
    }
  } ender{&z, inflating};

  const uint64_t packed = packedSizes_[index];
  std::vector<uint8_t> in(static_cast<size_t>(std::min<uint64_t>(packed, kReadPiece)));
  std::vector<uint8_t> out(inflating ? kInflatePiece : 0);
  uint32_t crc = 0;
  uint64_t produced = 0;
  bool ended = false;
  for (uint64_t done = 0; done < packed;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(packed - done, in.size()));
    size_t got = 0;
    // A short read is a failure, so past this line got equals want.
    if (!file.ReadAt(dataOffsets_[index] + done, in.data(), want, &got) || got != want) return ExtractResult::IoError;
    done += got;
    // The cipher's state depends on the bytes before, so pieces must be decrypted once each and in
    // file order.
    if (keys) keys->Decrypt(in.data(), got);
    if (!inflating) {
      crc = Crc32(crc, in.data(), got);
      produced += got;
      if (!sink.Write(in.data(), got)) return ExtractResult::IoError;
      continue;
    }
    if (ended) return ExtractResult::DataError;  // bytes after the end of the stream
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 && !ended) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) return ExtractResult::DataError;
      const size_t n = out.size() - z.avail_out;
      produced += n;
      // The stream may not grow past the size the header gives.
      if (produced > item.size) return ExtractResult::DataError;
      crc = Crc32(crc, out.data(), n);
      if (n > 0 && !sink.Write(out.data(), n)) return ExtractResult::IoError;
      ended = r == Z_STREAM_END;
      if (r == Z_OK && n == 0 && z.avail_in == 0) break;
    }
    if (ended && z.avail_in > 0) return ExtractResult::DataError;
  }
  // A deflate entry whose packed size was cut at the end of the file ends here, because its stream
  // never reached its end mark.
  if (inflating && (!ended || produced != item.size)) return ExtractResult::DataError;
  // A CRC of 0 means none was recorded, so nothing is compared.
  if (item.crc32 != 0 && crc != item.crc32) return ExtractResult::CrcError;
  return ExtractResult::Ok;
}

ExtractResult AlzDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) {
  out.clear();
  if (index >= items_.size()) return ExtractResult::NotFound;
  const DecoderItem& item = items_[index];
  if (item.isEncrypted && password_.empty()) return ExtractResult::PasswordRequired;
  if (item.size > kMaxBufferedEntry) return ExtractResult::DataError;
  // The buffer grows as bytes arrive: the listed size is not trusted with an allocation.
  VectorSink sink(out, kMaxBufferedEntry);
  const ExtractResult r = Decode(file_, index, sink);
  // Tested before r, because a write the sink refuses comes back from Decode as IoError.
  if (sink.overflowed) return ExtractResult::DataError;
  if (r != ExtractResult::Ok) out.clear();
  return r;
}

// Replaces an existing file without asking conflict_, and does not report progress.
ExtractResult AlzDecoder::ExtractToFile(uint32_t index, const std::wstring& outPath) {
  if (index >= items_.size()) return ExtractResult::NotFound;
  if (items_[index].isEncrypted && password_.empty()) return ExtractResult::PasswordRequired;
  if (items_[index].size > kMaxBufferedEntry) return ExtractResult::DataError;
  const std::wstring target = ToLongPath(outPath);
  const std::wstring folder = FolderOf(target);
  if (!folder.empty() && !CreateDirectories(folder)) return ExtractResult::IoError;
  if (IsLink(target)) return ExtractResult::IoError;
  StagedFile staged;
  if (!staged.Begin(folder.empty() ? L"." : folder, LeafOf(target))) return ExtractResult::IoError;
  StagedSink sink(staged);
  const ExtractResult r = Decode(file_, index, sink);
  // Returns without Commit, so a failed entry does not become the target file.
  if (r != ExtractResult::Ok) return r;
  return staged.Commit(items_[index].modificationTime) ? ExtractResult::Ok : ExtractResult::IoError;
}

// Makes the listed folders here, which covers those that hold no files, and hands only the file
// entries to the workers.
ExtractResult AlzDecoder::ExtractAll(const std::wstring& destDir) {
  std::vector<uint32_t> files;
  if (!CreateDirectories(WithSlashes(destDir))) return ExtractResult::IoError;
  for (const auto& item : items_) {
    if (!item.isDirectory) {
      files.push_back(item.index);
    } else if (IsSafeEntryPath(destDir, item.path)) {
      CreateFolderBelow(WithSlashes(destDir), WithSlashes(item.path));
    }
  }
  return ExtractIndices(files, destDir, std::wstring());
}

// State of one run, on the stack of ExtractIndices, which joins all threads before it goes away.
// The list and the strings are set before the first thread starts and only read afterwards; the
// atomics and the lock cover the rest.
struct AlzDecoder::Shared {
  std::vector<uint32_t> indices;
  std::wstring destDir;
  std::wstring stripPrefix;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<ExtractResult> result{ExtractResult::Ok};
  std::atomic<uint32_t> failedAt{kNoEntry};
  std::mutex conflictLock;

  // stop is set last, so a worker that sees it finds the result already stored. Failures tied to
  // no entry, such as a cancel, leave failedAt alone.
  void Fail(ExtractResult r, uint32_t index = kNoEntry) {
    result.store(r);
    if (index != kNoEntry) failedAt.store(index);
    stop.store(true);
  }
};

ExtractResult AlzDecoder::ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                                         const std::wstring& stripPrefix) {
  lastFailure_ = ExtractionFailure();
  Shared shared;
  for (uint32_t i : indices) {
    // Indices out of range are dropped, and a list with nothing left counts as success.
    if (i < items_.size()) shared.indices.push_back(i);
  }
  if (shared.indices.empty()) return ExtractResult::Ok;
  uint64_t total = 0;
  for (uint32_t i : shared.indices) {
    // Checked for the whole list before anything is written, so one unsupported entry fails the
    // run without leaving some files extracted.
    if (!items_[i].isDirectory && methods_[i] != 0 && methods_[i] != 2) return ExtractResult::Unsupported;
    total += items_[i].size;
  }
  if (!CreateDirectories(WithSlashes(destDir))) return ExtractResult::IoError;
  // Never 0, so a progress callback can divide by it.
  totalBytes_ = total == 0 ? 1 : total;
  doneBytes_ = 0;
  shared.destDir = destDir;
  shared.stripPrefix = stripPrefix;

  unsigned workers = UsableCpus();
  // Three entries on 16 CPUs get 3 workers, a hundred get 8.
  workers = std::min<unsigned>({workers, kMaxWorkers, static_cast<unsigned>(shared.indices.size())});
  std::vector<std::thread> threads;
  // Room for all threads up front: a failed reallocation in the loop would otherwise unwind past
  // running threads, and destroying a joinable std::thread ends the process.
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([this, &shared] { Worker(shared); });
    } catch (const std::system_error&) {
      // Without a thread the run cannot be complete: the started ones finish their entry.
      shared.Fail(ExtractResult::Failed);
      break;
    }
  }
  // Must come before shared is read or goes out of scope, since the workers hold a reference to
  // it.
  for (auto& t : threads) t.join();
  lastFailure_.index = shared.failedAt.load();
  return shared.result.load();
}

// Takes entries until the list is used up or stop is set. Each entry is decoded into its own
// staged file first, and a name conflict is settled only just before the commit.
void AlzDecoder::Worker(Shared& shared) const {
  ReadOnlyFile file;
  if (!file.Open(path_, true)) {
    shared.Fail(ExtractResult::IoError);
    return;
  }
  while (!shared.stop.load()) {
    // Hands each position to exactly one worker; the counter may run past the end, which the next
    // line catches.
    const size_t position = shared.next.fetch_add(1);
    if (position >= shared.indices.size()) return;
    const uint32_t index = shared.indices[position];
    const DecoderItem& item = items_[index];
    std::wstring name = item.path;
    const std::wstring& prefix = shared.stripPrefix;
    // Compared with the name as listed, before slashes are converted, so the prefix must use the
    // listing's separators. "docs" turns "docs/a.txt" into "a.txt"; a name equal to the prefix
    // stays whole.
    if (!prefix.empty() && prefix.size() < name.size() && name.compare(0, prefix.size(), prefix) == 0) {
      name.erase(0, prefix.size());
      if (!name.empty() && (name[0] == L'/' || name[0] == L'\\')) name.erase(0, 1);
    }
    // Judges the name after stripping, as that is the one used on disk. An entry refused here is
    // passed over without failing the run, and its size is not added to the progress.
    if (!IsSafeEntryPath(shared.destDir, name)) continue;
    const std::wstring rel = WithSlashes(name);
    const std::wstring target = JoinBelow(shared.destDir, rel);
    if (IsLink(target)) continue;
    if (item.isDirectory) {
      if (!CreateFolderBelow(WithSlashes(shared.destDir), rel)) shared.Fail(ExtractResult::IoError, index);
      continue;
    }
    StagedFile staged;
    if (!staged.Begin(WithSlashes(shared.destDir), rel)) {
      shared.Fail(ExtractResult::IoError, index);
      return;
    }
    StagedSink sink(staged);
    const ExtractResult decoded = Decode(file, index, sink);
    if (decoded != ExtractResult::Ok) {
      shared.Fail(decoded, index);
      return;
    }
    bool committed = false;
    // Overwrite needs no branch of its own: it falls through to the common commit below.
    if (conflict_ && IsNonFolder(target)) {
      // One question at a time, even when several workers meet existing files.
      std::lock_guard<std::mutex> lock(shared.conflictLock);
      // Another worker may have cancelled or failed while this one waited for the lock, and then
      // nothing more should be asked.
      if (shared.stop.load()) return;
      const ConflictAction action = conflict_(target);
      if (action == ConflictAction::Skip) continue;
      if (action == ConflictAction::Cancel) {
        shared.Fail(ExtractResult::Cancelled);
        return;
      }
      if (action == ConflictAction::Rename) {
        // Decided and taken under the lock, so no other worker picks the same free name.
        if (!staged.Commit(item.modificationTime, LeafOf(MakeUniquePath(target)))) {
          shared.Fail(ExtractResult::IoError, index);
          return;
        }
        committed = true;
      }
    }
    if (!committed && !staged.Commit(item.modificationTime)) {
      shared.Fail(ExtractResult::IoError, index);
      return;
    }
    if (shared.stop.load()) return;
    // fetch_add returns the old value: with 300 done and an entry of 50, this worker reports 350
    // whatever the others add meanwhile. Progress moves by whole entries, and the callback runs on
    // worker threads, possibly several at once.
    const uint64_t done = doneBytes_.fetch_add(item.size) + item.size;
    if (progress_ && !progress_(item.path, done, totalBytes_.load())) {
      shared.Fail(ExtractResult::Cancelled);
      return;
    }
  }
}

}  // namespace VrellZip
