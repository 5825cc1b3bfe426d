// Preparation of one ZIP entry on a worker thread: the source read with pread, its
// CRC, the store-or-deflate decision, and encryption. Files under 4 MiB are deflated
// whole with libdeflate; larger ones in 4 MiB raw-deflate chunks with zlib, each but
// the last ending in a sync flush, so the chunks laid end to end are one stream.
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/writers/zip_crypt.h"
#include "archive/writers/zip_writer.h"

namespace VrellZip {
namespace {

constexpr size_t kProbeBytes = 32768;
constexpr size_t kReadPiece = 1u << 20;

int LibdeflateLevel(int level) {
  if (level <= 1) return 1;
  if (level <= 3) return 3;
  if (level <= 5) return 6;
  if (level <= 7) return 9;
  return 12;
}

int ZlibLevel(int level) {
  if (level <= 1) return 1;
  if (level <= 3) return 3;
  if (level <= 5) return 6;
  if (level <= 7) return 8;
  return 9;
}

// The libdeflate compressors of one worker thread, made on first use.
struct Compressors {
  libdeflate_compressor* probe = nullptr;
  libdeflate_compressor* main = nullptr;
  int mainLevel = -1;
  ~Compressors() {
    if (probe) libdeflate_free_compressor(probe);
    if (main) libdeflate_free_compressor(main);
  }
  libdeflate_compressor* Probe() {
    if (!probe) probe = libdeflate_alloc_compressor(1);
    return probe;
  }
  libdeflate_compressor* Main(int level) {
    if (mainLevel != level) {
      if (main) libdeflate_free_compressor(main);
      main = libdeflate_alloc_compressor(level);
      mainLevel = level;
    }
    return main;
  }
};

Compressors& ThreadCompressors() {
  thread_local Compressors c;
  return c;
}

class Source {
 public:
  ~Source() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Opens without waiting and only a regular file; errno in error otherwise.
  bool Open(const std::string& path, int& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      error = errno;
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = S_ISREG(st.st_mode) ? errno : EINVAL;
      return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    // Read whole at once, a small file gains nothing from the hint.
    if (size_ >= kLargeEntrySize) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }
  uint64_t Size() const { return size_; }
  // Reads exactly length bytes at offset; false when the file ends early or fails.
  bool ReadExact(uint64_t offset, uint8_t* buffer, size_t length) const {
    size_t got = 0;
    while (got < length) {
      const ssize_t r = ::pread(fd_, buffer + got, length - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        error = r < 0 ? errno : 0;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  }
  // errno of the last failed read (chunk threads share the source); 0 when the file ended early.
  mutable std::atomic<int> error{0};

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

std::wstring LeafName(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  return PathFromOs(sep == std::string::npos ? path : path.substr(sep + 1));
}

PreparedEntry Begin(const ZipEntry& e) {
  PreparedEntry p;
  p.name = e.name;
  p.isDirectory = e.isDirectory;
  p.creationTime = e.creationTime;
  p.lastAccessTime = e.lastAccessTime;
  p.lastWriteTime = e.lastWriteTime;
  p.mode = e.mode;
  DosDateTimeFromFileTime(e.lastWriteTime, p.dosDate, p.dosTime);
  return p;
}

bool ProbeSaysStore(const uint8_t* data, size_t size) {
  libdeflate_compressor* c = ThreadCompressors().Probe();
  if (!c) return false;
  const size_t n = std::min(size, kProbeBytes);
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, n));
  const size_t got = libdeflate_deflate_compress(c, data, n, out.data(), out.size());
  return got == 0 || got >= n * 95 / 100;
}

// CRC of length bytes from offset, in 1 MiB reads.
bool CrcOf(const Source& src, uint64_t offset, uint64_t length, uint32_t& crc) {
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(kReadPiece, std::max<uint64_t>(length, 1))));
  while (length > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), length));
    if (!src.ReadExact(offset, buf.data(), n)) return false;
    crc = libdeflate_crc32(crc, buf.data(), n);
    offset += n;
    length -= n;
  }
  return true;
}

void MarkStored(PreparedEntry& p, const ZipEntry& e, uint64_t size) {
  p.payload.Release();
  p.method = 0;
  p.storedSize = size;
  p.streamFromSource = true;
  p.sourcePath = e.sourcePath;
}

// Encryption and the Zip64 mark; false (the run failed) when encryption failed.
bool Finish(PreparedEntry& p, ZipRun& run) {
  std::wstring error;
  if (!EncryptPreparedEntry(p, run.encryption, run.password, error)) {
    run.Fail(L"Encryption failed: " + error + L": " + PathFromOs(p.name));
    return false;
  }
  p.needsZip64 = p.uncompressedSize >= 0xFFFFFFFFull || p.storedSize >= 0xFFFFFFFFull;
  return true;
}

// A read that failed: the file shrank, or the system's error when the read itself failed.
std::wstring ReadFailure(const Source& src, const ZipEntry& e) {
  if (src.error != 0) return L"Read failed: " + ErrnoText(src.error) + L": " + PathFromOs(e.name);
  return kSourceChanged + PathFromOs(e.name);
}

void Changed(ZipRun& run, const ZipEntry& e, const Source& src) { run.Fail(ReadFailure(src, e)); }

// The chunks of one large file: handed out in order to the preparing worker and to
// chunk threads on free compression slots, each compressed with an empty history
// (sync flush, the last one Z_FINISH), and appended to the payload in chunk order as
// they finish, the CRC combined on the way. A thread runs at most 2 x threads chunks
// ahead of the next one to append, so memory stays bounded whatever the file size.
class ChunkJob {
 public:
  ChunkJob(ZipRun& run, const ZipEntry& e, const Source& src, ZipPayload& payload, int level)
      : run_(run), entry_(e), src_(src), payload_(payload), level_(level), size_(src.Size()),
        count_((size_ + kLargeEntrySize - 1) / kLargeEntrySize), leaf_(LeafName(e.sourcePath)) {}

  void Run() {
    const int wanted = static_cast<int>(std::min<uint64_t>(count_, static_cast<uint64_t>(std::max(run_.threads, 1)))) - 1;
    int slots = run_.TakeSlots(std::max(wanted, 0));
    std::vector<std::thread> helpers;
    for (int i = 0; i < slots; ++i) {
      try {
        helpers.emplace_back([this] {
          const SavedPriorityClass saved = LowerWorkerThreadPriority();
          (void)saved;
          Work();
        });
      } catch (const std::system_error&) {
        // Its chunks are left to the others.
        run_.ReturnSlots(slots - i);
        slots = i;
        break;
      }
    }
    Work();
    for (auto& t : helpers) t.join();
    run_.ReturnSlots(slots);
  }

  uint32_t crc = 0;
  uint64_t appendedBytes = 0;
  bool tooLarge = false;

 private:
  struct Done {
    std::vector<uint8_t> data;
    uint32_t crc = 0;
    size_t length = 0;
    bool ready = false;
  };

  bool Stop() const { return run_.Stopping() || tooLarge || failed_; }

  void Work() {
    z_stream z{};
    if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      Failed(L"Compression failed: " + PathFromOs(entry_.name));
      return;
    }
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* s) { deflateEnd(s); });
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(size_, kLargeEntrySize)));
    const uint64_t ahead = 2 * static_cast<uint64_t>(std::max(run_.threads, 1));
    for (;;) {
      uint64_t i = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return Stop() || next_ >= count_ || next_ < nextAppend_ + ahead; });
        if (Stop() || next_ >= count_) break;
        i = next_++;
      }
      const uint64_t offset = i * kLargeEntrySize;
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kLargeEntrySize, size_ - offset));
      if (!src_.ReadExact(offset, chunk.data(), length)) {
        Failed(ReadFailure(src_, entry_));
        break;
      }
      Done d;
      d.crc = libdeflate_crc32(0, chunk.data(), length);
      d.length = length;
      d.data.resize(deflateBound(&z, length) + 16);
      deflateReset(&z);
      z.next_in = chunk.data();
      z.avail_in = static_cast<uInt>(length);
      z.next_out = d.data.data();
      z.avail_out = static_cast<uInt>(d.data.size());
      const bool last = i + 1 == count_;
      const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      if ((last ? r != Z_STREAM_END : r != Z_OK) || z.avail_in != 0) {
        Failed(L"Compression failed: " + PathFromOs(entry_.name));
        break;
      }
      d.data.resize(d.data.size() - z.avail_out);
      d.ready = true;
      run_.bytesChunked += length;
      if (!run_.Report(run_.bytesChunked, offset + length, size_, leaf_)) run_.cancel = true;
      Deliver(i, std::move(d));
    }
    cv_.notify_all();
  }

  // Stores a finished chunk and appends every chunk that is now next in order.
  void Deliver(uint64_t i, Done d) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_[i] = std::move(d);
    for (auto it = waiting_.find(nextAppend_); it != waiting_.end() && !Stop(); it = waiting_.find(nextAppend_)) {
      Done& c = it->second;
      crc = nextAppend_ == 0 ? c.crc
                             : static_cast<uint32_t>(crc32_combine64(crc, c.crc, static_cast<z_off64_t>(c.length)));
      appendedBytes += c.length;
      if (!payload_.Append(c.data.data(), c.data.size())) {
        failed_ = true;
        run_.Fail(L"Write failed: " + ErrnoText(payload_.error));
      }
      waiting_.erase(it);
      ++nextAppend_;
      // Deflate that does not shrink the file is no use: the file is stored.
      if (payload_.Size() >= size_) tooLarge = true;
    }
    cv_.notify_all();
  }

  void Failed(const std::wstring& text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    run_.Fail(text);
    cv_.notify_all();
  }

  ZipRun& run_;
  const ZipEntry& entry_;
  const Source& src_;
  ZipPayload& payload_;
  const int level_;
  const uint64_t size_;
  const uint64_t count_;
  const std::wstring leaf_;
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t next_ = 0, nextAppend_ = 0;
  std::map<uint64_t, Done> waiting_;
  bool failed_ = false;
};

}  // namespace

PreparedEntry PrepareZipEntry(const ZipEntry& e, ZipRun& run) {
  PreparedEntry p = Begin(e);
  if (e.isDirectory) return p;
  Source src;
  if (!src.Open(e.sourcePath, p.errorCode)) {
    p.openFailed = true;
    return p;
  }
  const uint64_t size = src.Size();
  p.uncompressedSize = size;
  if (size == 0) return p;
  if (run.level == 0 || size >= kLargeEntrySize) {
    uint32_t crc = 0;
    if (!CrcOf(src, 0, size, crc)) {
      Changed(run, e, src);
      return p;
    }
    p.crc32 = crc;
    MarkStored(p, e, size);
    Finish(p, run);
    return p;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (!src.ReadExact(0, data.data(), data.size())) {
    Changed(run, e, src);
    return p;
  }
  p.crc32 = libdeflate_crc32(0, data.data(), data.size());
  bool store = size > 4096 && ProbeSaysStore(data.data(), data.size());
  if (!store) {
    libdeflate_compressor* c = ThreadCompressors().Main(LibdeflateLevel(run.level));
    store = true;
    if (c) {
      std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
      const size_t got = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
      if (got >= 1 && got < size) {
        p.payload.Append(out.data(), got);
        p.method = 8;
        p.storedSize = got;
        store = false;
      }
    }
  }
  if (store) MarkStored(p, e, size);
  Finish(p, run);
  return p;
}

PreparedEntry PrepareLargeZipEntry(const ZipEntry& e, ZipRun& run) {
  PreparedEntry p = Begin(e);
  Source src;
  if (!src.Open(e.sourcePath, p.errorCode)) {
    p.openFailed = true;
    return p;
  }
  const uint64_t size = src.Size();
  p.uncompressedSize = size;
  if (size == 0) return p;
  std::vector<uint8_t> probe(static_cast<size_t>(std::min<uint64_t>(size, kProbeBytes)));
  if (!src.ReadExact(0, probe.data(), probe.size())) {
    Changed(run, e, src);
    return p;
  }
  bool store = ProbeSaysStore(probe.data(), probe.size());
  uint32_t crc = 0;
  uint64_t covered = 0;  // bytes whose CRC is in crc
  if (!store) {
    ChunkJob job(run, e, src, p.payload, ZlibLevel(run.level));
    job.Run();
    if (run.Stopping()) return p;
    crc = job.crc;
    covered = job.appendedBytes;
    store = job.tooLarge || job.appendedBytes < size;
  }
  if (store) {
    if (!CrcOf(src, covered, size - covered, crc)) {
      Changed(run, e, src);
      return p;
    }
    MarkStored(p, e, size);
  } else {
    p.method = 8;
    p.storedSize = p.payload.Size();
  }
  p.crc32 = crc;
  Finish(p, run);
  return p;
}

}  // namespace VrellZip
