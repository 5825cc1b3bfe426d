/*
 * Writes the prepared entries to disk as a ZIP archive, single or split into volumes, on one
 * output thread while workers are still preparing others. ZipOutputThread runs a Writer, which
 * takes indexes from the ready queue, writes each entry's header and data, and records where it
 * landed; the central directory is built from those positions, so it must come last. All bytes
 * pass through ZipVolumeWriter, which buffers them, cuts them into volumes and gives the files
 * their final names only in Commit. ZipRun carries the shared state: the queue, the in-flight
 * count, and the cancel, abort and ok flags.
 */
#include "archive/writers/zip_output.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/writers/zip_crypt.h"
#include "archive/writers/zip_writer.h"

namespace VrellZip {
namespace {

// Also the step at which CopySource reports progress and notices a cancel.
constexpr size_t kCopyPiece = 1u << 20;
// In a 32-bit field this value means "see the Zip64 extra", so a real value equal to it needs
// Zip64 too. That is why the tests use >= and not >.
constexpr uint64_t kMax32 = 0xFFFFFFFFull;

// Builds records byte by byte in little-endian order, independent of the host's byte order and
// struct padding.
class Record {
 public:
  void U16(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Keeps only the low 32 bits, so callers must put kMax32 in place of a larger value themselves.
  void U32(uint64_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b_.insert(b_.end(), c, c + n);
  }
  const std::vector<uint8_t>& Data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

bool IsAes(const PreparedEntry& e) { return e.encryption >= 2 && e.encryption <= 4; }

uint16_t Flags(const PreparedEntry& e) {
  // Bit 11 declares the name to be UTF-8 and is set only when its bytes prove valid; other names
  // are written as they are. Bit 0 marks encryption.
  uint16_t f = IsStrictUtf8(e.name.data(), e.name.size()) ? 0x0800 : 0;
  if (e.encryption != 0) f |= 0x0001;
  return f;
}

uint16_t VersionNeeded(const PreparedEntry& e) {
  // The highest need wins: AES asks for 5.1, which already covers the 4.5 of Zip64.
  if (IsAes(e)) return 51;
  return e.needsZip64 ? 45 : 20;
}

// These lengths must equal what the header functions append after the name, or readers lose their
// place. Each block has 4 bytes of tag and size: Zip64 is 4 + 16 locally and 4 + 28 centrally, AES
// 4 + 7, the NTFS times 4 + 32. With all three that is 67 and 79.
uint16_t LocalExtraLength(const PreparedEntry& e) { return (e.needsZip64 ? 20 : 0) + (IsAes(e) ? 11 : 0) + 36; }
uint16_t CentralExtraLength(const PreparedEntry& e) { return (e.needsZip64 ? 32 : 0) + (IsAes(e) ? 11 : 0) + 36; }

void CommonExtra(Record& r, const PreparedEntry& e) {
  if (IsAes(e)) {
    r.U16(0x9901);
    r.U16(7);
    // Version 2 is AE-2, under which the CRC fields are zero. The method field then says only
    // "AES", so the true compression method is stored at the end of this block.
    r.U16(2);
    r.Bytes("AE", 2);
    r.Bytes(&e.aesStrength, 1);
    r.U16(e.aesActualMethod);
  }
  // The NTFS block keeps the times in 100 ns units, where the DOS fields have two-second steps.
  // Its order is fixed: write, access, creation.
  r.U16(0x000A);
  r.U16(32);
  r.U32(0);
  r.U16(0x0001);
  r.U16(24);
  r.U64(e.lastWriteTime);
  r.U64(e.lastAccessTime);
  r.U64(e.creationTime);
}

// Made on Unix (host 3), as Info-ZIP writes it, so that unzip, 7z and bsdtar restore the
// mode kept in the high half of the external attributes.
uint16_t MadeBy(const PreparedEntry& e) { return static_cast<uint16_t>((3 << 8) | (e.needsZip64 ? 45 : 20)); }

// The Unix mode (type and permission bits) above the DOS attributes: folder or archive,
// read-only when no one may write.
uint32_t ExternalAttributes(const PreparedEntry& e) {
  // No permission bits at all counts as "not set" and gets a default. The file type comes from
  // isDirectory, not from e.mode.
  uint32_t mode = e.mode & 07777;
  if (mode == 0) mode = e.isDirectory ? 0755 : 0644;
  mode |= e.isDirectory ? S_IFDIR : S_IFREG;
  uint32_t dos = e.isDirectory ? 0x10 : 0x20;
  if ((mode & 0222) == 0) dos |= 0x01;
  // A 0644 file gives 0x81A40020, a 0755 folder 0x41ED0010, and a 0444 file 0x81240021 with the
  // read-only bit.
  return (mode << 16) | dos;
}

// Sizes and CRC stand in the header itself and no data descriptor follows the data, so they must
// be final before this is called, even for an entry still to be streamed.
Record LocalHeader(const PreparedEntry& e) {
  Record r;
  r.U32(0x04034B50);
  r.U16(VersionNeeded(e));
  r.U16(Flags(e));
  r.U16(e.isDirectory ? 0 : e.method);
  r.U16(e.dosTime);
  r.U16(e.dosDate);
  // AE-2 leaves the CRC at zero; the authentication code after the data takes over the check.
  r.U32(IsAes(e) ? 0 : e.crc32);
  r.U32(e.needsZip64 ? kMax32 : e.storedSize);
  r.U32(e.needsZip64 ? kMax32 : e.uncompressedSize);
  r.U16(static_cast<uint32_t>(e.name.size()));
  r.U16(LocalExtraLength(e));
  r.Bytes(e.name.data(), e.name.size());
  // Both sizes move here together, even if only one is large. The uncompressed size comes first,
  // the reverse of the fixed fields above.
  if (e.needsZip64) {
    r.U16(0x0001);
    r.U16(16);
    r.U64(e.uncompressedSize);
    r.U64(e.storedSize);
  }
  CommonExtra(r, e);
  return r;
}

Record CentralHeader(const PreparedEntry& e, bool split) {
  // In a split archive offsets count from the start of the entry's volume, otherwise from the
  // start of the file.
  const uint64_t offset = split ? e.volumeOffset : e.localHeaderOffset;
  Record r;
  r.U32(0x02014B50);
  r.U16(MadeBy(e));
  r.U16(VersionNeeded(e));
  r.U16(Flags(e));
  r.U16(e.isDirectory ? 0 : e.method);
  r.U16(e.dosTime);
  r.U16(e.dosDate);
  r.U32(IsAes(e) ? 0 : e.crc32);
  r.U32(e.needsZip64 ? kMax32 : e.storedSize);
  r.U32(e.needsZip64 ? kMax32 : e.uncompressedSize);
  r.U16(static_cast<uint32_t>(e.name.size()));
  r.U16(CentralExtraLength(e));
  r.U16(0);
  r.U16(e.needsZip64 || e.volumeIndex >= 0xFFFF ? 0xFFFF : e.volumeIndex);
  r.U16(0);
  r.U32(ExternalAttributes(e));
  r.U32(e.needsZip64 ? kMax32 : offset);
  r.Bytes(e.name.data(), e.name.size());
  // Holds the four fields masked above in the order the format demands: two sizes, offset, volume
  // number, 8 + 8 + 8 + 4 = 28 bytes.
  if (e.needsZip64) {
    r.U16(0x0001);
    r.U16(28);
    r.U64(e.uncompressedSize);
    r.U64(e.storedSize);
    r.U64(offset);
    r.U32(e.volumeIndex);
  }
  CommonExtra(r, e);
  return r;
}

std::wstring LeafOfOs(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  return PathFromOs(sep == std::string::npos ? path : path.substr(sep + 1));
}

// Used by the output thread alone, so its own members need no lock; only what it shares through
// run_ does.
class Writer {
 public:
  explicit Writer(ZipRun& run) : run_(run), out_(run.outputPath, run.splitSize) {}

  void Run() {
    // A split archive opens with a 4-byte marker, so its first local header lies at offset 4.
    if (!out_.OpenVolume(0) || (out_.Split() && !Put32(0x08074B50))) {
      run_.Fail(L"Compress.OutputCreateFail");
      return;
    }
    const size_t n = run_.entries.size();
    // Entries are written in the order they become ready, not by index. Each one must be queued
    // once, including those that could not be opened, or the loop would wait for it.
    for (size_t handled = 0; handled < n; ++handled) {
      size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(run_.readyMutex);
        run_.readyCv.wait(lock, [&] { return !run_.ready.empty() || run_.cancel || run_.abort; });
        // An empty queue after the wait means the run was cancelled.
        if (run_.abort || run_.ready.empty()) break;
        index = run_.ready.front();
        run_.ready.pop_front();
      }
      const bool endsClaim = run_.prepared[index].endsClaim;
      const bool good = WriteEntry(run_.prepared[index]);
      bool roomAgain = false;
      // Only an entry marked endsClaim gives back a place in the window, and it does so even when
      // its write failed.
      if (endsClaim) {
        std::lock_guard<std::mutex> lock(run_.inFlightMutex);
        --run_.inFlight;
        // Workers wait only for the window to open: they are woken when it does, not after
        // every entry.
        roomAgain = run_.inFlight + 1 == run_.window;
      }
      // With a window of 8, only the step from 8 to 7 wakes the workers. The mutex is already
      // released, so they do not wake just to wait for it.
      if (roomAgain) run_.inFlightCv.notify_all();
      if (!good || run_.cancel) break;
    }
    // A cancel reaches this point without a call to Fail, so ok is cleared here. No volume has
    // received its final name yet.
    if (run_.cancel || run_.abort || !run_.ok) {
      out_.Discard();
      run_.ok = false;
      return;
    }
    if (!WriteDirectory() || !out_.Commit()) {
      // A failed Put or Room has already reported its error; testing ok keeps that first message.
      // EIO stands in when no error number was recorded.
      if (run_.ok) run_.Fail(L"Write failed: " + ErrnoText(out_.LastError() ? out_.LastError() : EIO));
      out_.Discard();
    }
  }

 private:
  bool Put(const void* p, size_t n) {
    if (out_.Write(p, n)) return true;
    run_.Fail(L"Write failed: " + ErrnoText(out_.LastError() ? out_.LastError() : EIO));
    return false;
  }
  bool Put32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    return Put(b, 4);
  }
  bool Room(uint64_t bytes) {
    if (out_.EnsureRoom(bytes)) return true;
    run_.Fail(L"Write failed: " + ErrnoText(out_.LastError() ? out_.LastError() : EIO));
    return false;
  }

  // Returns false only when the whole archive must be given up; an entry that could not be opened
  // is reported and returns true.
  bool WriteEntry(PreparedEntry& e) {
    if (e.openFailed) {
      if (run_.onSkipped) {
        std::wstring message = PathFromOs(e.name);
        if (e.errorCode != 0)
          message += L" - " + FromUtf8(std::strerror(e.errorCode)) + L"(" + std::to_wstring(e.errorCode) + L")";
        run_.onSkipped(message);
      }
      // The skipped entry's size counts as done, so that progress can still reach its total. Its
      // written flag is not set, which keeps it out of the directory.
      run_.bytesWritten += e.uncompressedSize;
      return true;
    }
    e.localHeaderOffset = out_.TotalBytes();
    // The offset is known only now. This must come before LocalHeader, because Zip64 changes the
    // version, the size fields and the length of the extra data.
    if (e.localHeaderOffset >= kMax32) e.needsZip64 = true;
    const Record header = LocalHeader(e);
    // Room may open the next volume, so the position is recorded after it; taken earlier, it would
    // point to the end of the previous volume. It also keeps the header from being cut in two.
    if (out_.Split() && !Room(header.Data().size())) return false;
    e.volumeIndex = out_.VolumeIndex();
    e.volumeOffset = out_.VolumeBytes();
    if (!Put(header.Data().data(), header.Data().size())) return false;
    if (!e.encryptionHeader.empty() && !Put(e.encryptionHeader.data(), e.encryptionHeader.size())) return false;
    if (e.streamFromSource) {
      if (!CopySource(e)) return false;
    } else {
      // Tells the two ways ForEach can stop apart: a failed Put has reported already, while a
      // payload error still has to be.
      bool failed = false;
      if (!e.payload.ForEach([&](const uint8_t* p, size_t n) { return (failed = !Put(p, n)) == false; })) {
        if (!failed) run_.Fail(L"Write failed: " + ErrnoText(e.payload.error ? e.payload.error : EIO));
        return false;
      }
      run_.bytesWritten += e.uncompressedSize;
    }
    // The 10-byte code directly follows the ciphertext and is part of the stored size.
    if (IsAes(e) && !Put(e.authCode, 10)) return false;
    // Frees the entry's memory before Run gives its place in the window back.
    e.payload.Release();
    e.streamCipher.reset();
    e.written = true;
    if (e.needsZip64) anyZip64_ = true;
    return true;
  }

  // Reads the file again while writing it. The header with its size and CRC is already out, so a
  // source that no longer matches them fails the whole archive.
  bool CopySource(PreparedEntry& e) {
    // O_NONBLOCK keeps the open from hanging if the path has meanwhile become a FIFO; the S_ISREG
    // test then rejects it.
    const int fd = ::open(e.sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      run_.Fail(kSourceChanged + PathFromOs(e.name));
      return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (buffer_.empty()) buffer_.resize(kCopyPiece);
    const std::wstring leaf = LeafOfOs(e.sourcePath);
    uint64_t copied = 0;
    uint32_t crc = 0;
    bool good = true;
    while (copied < e.uncompressedSize && !run_.cancel && !run_.abort) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, e.uncompressedSize - copied));
      const ssize_t r = ::pread(fd, buffer_.data(), want, static_cast<off_t>(copied));
      if (r < 0 && errno == EINTR) continue;
      // Zero bytes before the expected size means that the file has become shorter. A short read
      // is fine: the next turn goes on from copied.
      if (r <= 0) {
        good = false;
        break;
      }
      const size_t n = static_cast<size_t>(r);
      // The CRC covers the plain bytes, so it must be taken before Apply encrypts the buffer in
      // place.
      crc = libdeflate_crc32(crc, buffer_.data(), n);
      if (e.streamCipher && !e.streamCipher->Apply(buffer_.data(), n)) {
        ::close(fd);
        run_.Fail(L"Encryption failed: " + PathFromOs(e.name));
        return false;
      }
      if (!Put(buffer_.data(), n)) {
        ::close(fd);
        return false;
      }
      copied += n;
      run_.bytesWritten += n;
      // Reports whichever counter is further on. A false answer is a request to cancel, which ends
      // the loop and, through the shared flag, the run.
      if (!run_.Report(std::max(run_.bytesChunked.load(), run_.bytesWritten.load()), copied, e.uncompressedSize, leaf))
        run_.cancel = true;
    }
    if (run_.cancel || run_.abort) {
      ::close(fd);
      return false;
    }
    uint8_t extra = 0;
    // Tries one byte past the expected end: getting it means the file has grown, and a read error
    // counts as a change too.
    if (good && ::pread(fd, &extra, 1, static_cast<off_t>(copied)) != 0) good = false;
    ::close(fd);
    // The CRC also catches a file rewritten with different content of the same length.
    if (!good || copied != e.uncompressedSize || crc != e.crc32) {
      run_.Fail(kSourceChanged + PathFromOs(e.name));
      return false;
    }
    if (e.streamCipher && !e.streamCipher->Finish(e.authCode)) {
      run_.Fail(L"Encryption failed: " + PathFromOs(e.name));
      return false;
    }
    return true;
  }

  // Lists entries in the order of run_.prepared, whatever order they were written in, followed by
  // the end records.
  bool WriteDirectory() {
    const bool split = out_.Split();
    uint64_t count = 0;
    uint32_t startVolume = out_.VolumeIndex();
    uint64_t startInVolume = out_.VolumeBytes();
    const uint64_t startAbsolute = out_.TotalBytes();
    for (PreparedEntry& e : run_.prepared) {
      if (!e.written) continue;
      const Record r = CentralHeader(e, split);
      if (split && !Room(r.Data().size())) return false;
      // The start is taken after Room, which may have moved the first record to a new volume. The
      // values set above serve an archive without entries.
      if (count == 0) {
        startVolume = out_.VolumeIndex();
        startInVolume = out_.VolumeBytes();
      }
      if (!Put(r.Data().data(), r.Data().size())) return false;
      ++count;
    }
    // Moving to a new volume adds no padding, so this difference is exactly the directory's size,
    // even across volumes.
    const uint64_t size = out_.TotalBytes() - startAbsolute;
    const uint64_t startOffset = split ? startInVolume : startAbsolute;
    // A split archive takes the Zip64 records regardless of size. The limits include the marker
    // values themselves: 65535 entries already need them.
    const bool zip64 = anyZip64_ || count >= 0xFFFF || size >= kMax32 || startAbsolute >= kMax32 || split;
    // 56 bytes of Zip64 record, 20 of locator and 22 of end record stay together in one volume, so
    // the volume number and offset taken next hold for them all.
    if (split && !Room(zip64 ? 98 : 22)) return false;
    if (zip64) {
      const uint32_t recordVolume = out_.VolumeIndex();
      const uint64_t recordOffset = out_.VolumeBytes();
      Record z;
      z.U32(0x06064B50);
      // The record's length without its first 12 bytes, the signature and this field: 56 - 12.
      z.U64(44);
      z.U16(45);
      z.U16(45);
      z.U32(recordVolume);
      z.U32(startVolume);
      z.U64(count);
      z.U64(count);
      z.U64(size);
      z.U64(startOffset);
      z.U32(0x07064B50);
      z.U32(recordVolume);
      z.U64(recordOffset);
      // The number of volumes. Numbering starts at 0 and this record lies in the last one.
      z.U32(recordVolume + 1);
      if (!Put(z.Data().data(), z.Data().size())) return false;
    }
    Record end;
    end.U32(0x06054B50);
    end.U16(std::min<uint32_t>(out_.VolumeIndex(), 0xFFFF));
    end.U16(std::min<uint32_t>(startVolume, 0xFFFF));
    end.U16(count >= 0xFFFF ? 0xFFFF : static_cast<uint32_t>(count));
    end.U16(count >= 0xFFFF ? 0xFFFF : static_cast<uint32_t>(count));
    end.U32(size >= kMax32 ? kMax32 : size);
    end.U32(startOffset >= kMax32 ? kMax32 : startOffset);
    end.U16(0);
    return Put(end.Data().data(), end.Data().size());
  }

  ZipRun& run_;
  ZipVolumeWriter out_;
  std::vector<uint8_t> buffer_;
  // One Zip64 entry is enough to require the Zip64 end records, however small the totals are.
  bool anyZip64_ = false;
};

}  // namespace

ZipVolumeWriter::ZipVolumeWriter(const std::wstring& outputPath, uint64_t volumeSize)
    : outputPath_(outputPath), basePath_(BasePath(outputPath)), volumeSize_(volumeSize), split_(volumeSize != 0) {}

// Cuts the extension off the last component only: "out/a.b.zip" gives "out/a.b", while
// "dir.x/file" stays whole because its dot precedes the separator.
std::wstring ZipVolumeWriter::BasePath(const std::wstring& outputPath) {
  const size_t sep = outputPath.find_last_of(L"/\\");
  const size_t dot = outputPath.find_last_of(L'.');
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return outputPath;
  return outputPath.substr(0, dot);
}

// Names count from 1 with at least two digits: index 0 gives ".z01", index 99 ".z100".
std::wstring ZipVolumeWriter::VolumeName(uint32_t index) const {
  wchar_t suffix[24];
  swprintf(suffix, 24, L".z%02u", index + 1);
  return basePath_ + suffix;
}

bool ZipVolumeWriter::Flush() {
  // Must succeed with no volume open, since OpenVolume flushes before it creates the first one.
  if (pending_.empty()) return true;
  if (volumes_.empty() || !WriteAllToFd(volumes_.back()->Descriptor(), pending_.data(), pending_.size(), &error_))
    return false;
  pending_.clear();
  return true;
}

// Pending bytes belong to the previous volume, so they are flushed before it is closed. Closed
// volumes stay in volumes_ for Commit or Discard.
bool ZipVolumeWriter::OpenVolume(uint32_t index) {
  if (!Flush()) return false;
  if (!volumes_.empty() && !volumes_.back()->Close()) {
    error_ = errno ? errno : EIO;
    return false;
  }
  auto file = std::make_unique<VipVolumeFile>();
  const std::wstring target = ToLongPath(split_ ? VolumeName(index) : outputPath_);
  if (!file->Create(target)) {
    error_ = errno ? errno : EIO;
    return false;
  }
  volumes_.push_back(std::move(file));
  volumeIndex_ = index;
  volumeBytes_ = 0;
  return true;
}

// Headers and small entries gather in one buffer, so that a run of small files costs a
// write call per buffer, not two or three per entry.
bool ZipVolumeWriter::WriteRaw(const void* data, size_t length) {
  if (volumes_.empty()) return false;
  // Flushing before a large block also keeps the order, because such a block goes straight to the
  // file, past the buffer.
  if (pending_.size() + length > kBufferSize && !Flush()) return false;
  if (length >= kBufferSize) {
    if (!WriteAllToFd(volumes_.back()->Descriptor(), data, length, &error_)) return false;
  } else {
    if (pending_.capacity() < kBufferSize) pending_.reserve(kBufferSize);
    const auto* p = static_cast<const uint8_t*>(data);
    pending_.insert(pending_.end(), p, p + length);
  }
  // Bytes still in the buffer count as well, so the offsets taken from these counters are right
  // before the data reaches the disk.
  volumeBytes_ += length;
  totalBytes_ += length;
  return true;
}

bool ZipVolumeWriter::Write(const void* data, size_t length) {
  if (!split_) return WriteRaw(data, length);
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    // The next volume opens only when there are bytes left for it, so a write that ends exactly at
    // the limit leaves no empty volume. With 100-byte volumes and 90 used, 25 bytes split into 10
    // and 15.
    if (volumeBytes_ >= volumeSize_ && !OpenVolume(volumeIndex_ + 1)) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, volumeSize_ - volumeBytes_));
    if (!WriteRaw(p, n)) return false;
    p += n;
    length -= n;
  }
  return true;
}

bool ZipVolumeWriter::EnsureRoom(uint64_t bytes) {
  // An empty volume is accepted even for a record larger than a whole volume; Write then has to
  // cut it. With 100-byte volumes and 90 used, a request for 22 closes the volume at 90.
  if (!split_ || volumeBytes_ + bytes <= volumeSize_ || volumeBytes_ == 0) return true;
  return OpenVolume(volumeIndex_ + 1);
}

bool ZipVolumeWriter::Commit() {
  if (!Flush()) return false;
  for (size_t i = 0; i < volumes_.size(); ++i) {
    // Which volume is last is known only now, and it takes the output name itself: three volumes
    // of "a.zip" become "a.z01", "a.z02" and "a.zip".
    const bool last = i + 1 == volumes_.size();
    if (!volumes_[i]->CommitAs(ToLongPath(last ? outputPath_ : VolumeName(static_cast<uint32_t>(i))))) {
      error_ = errno ? errno : EIO;
      return false;
    }
  }
  return true;
}

void ZipVolumeWriter::Discard() {
  for (auto& v : volumes_) v->Abandon();
}

void ZipOutputThread(ZipRun& run) {
  const SavedPriorityClass saved = LowerWorkerThreadPriority();
  (void)saved;
  Writer(run).Run();
  // After an early end nobody gives back places in the window any more, so both conditions are
  // signalled once more however Run ended.
  run.inFlightCv.notify_all();
  run.readyCv.notify_all();
}

}  // namespace VrellZip
