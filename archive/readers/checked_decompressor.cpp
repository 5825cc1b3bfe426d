#include "archive/readers/checked_decompressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "archive/common/file_reader.h"

namespace VrellZip {

namespace {
constexpr size_t kInputPiece = 256 * 1024;
std::atomic<uint64_t> starts{0};
}  // namespace

uint64_t CheckedDecompressor::StartsSoFar() { return starts.load(); }

struct CheckedDecompressor::Gzip {
  z_stream z {};
  bool initialised = false;
  bool memberEnded = false;
  uint64_t offset = 0;  // of the next compressed byte read from the file
  std::vector<unsigned char> in = std::vector<unsigned char>(kInputPiece);
  ~Gzip() {
    if (initialised) inflateEnd(&z);
  }
};

struct CheckedDecompressor::Filtered {
  archive* a = nullptr;
  ~Filtered() {
    if (a) archive_read_free(a);
  }
};

CheckedDecompressor::CheckedDecompressor(std::wstring path, FormatKind kind) : path_(std::move(path)), kind_(kind) {}

CheckedDecompressor::~CheckedDecompressor() { Stop(); }

void CheckedDecompressor::Stop() {
  gzip_.reset();
  filtered_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ended_ = true;
}

bool CheckedDecompressor::Restart() {
  Stop();
  starts.fetch_add(1);
  position_ = 0;
  failure_ = ExtractResult::Ok;
  fd_ = OpenRegularFile(path_);
  if (fd_ < 0) {
    failure_ = ExtractResult::IoError;
    return false;
  }
  if (kind_ == FormatKind::Gzip) {
    gzip_ = std::make_unique<Gzip>();
    // 15 + 16: the gzip wrapper, whose trailer zlib checks.
    if (inflateInit2(&gzip_->z, 15 + 16) != Z_OK) {
      Stop();
      failure_ = ExtractResult::OutOfMemory;
      return false;
    }
    gzip_->initialised = true;
  } else {
    filtered_ = std::make_unique<Filtered>();
    filtered_->a = archive_read_new();
    archive_entry* entry = nullptr;
    if (!filtered_->a) {
      Stop();
      failure_ = ExtractResult::OutOfMemory;
      return false;
    }
    archive_read_support_filter_all(filtered_->a);
    archive_read_support_format_raw(filtered_->a);
    // A stream without a filter is no compressed stream at all.
    if (archive_read_open_fd(filtered_->a, fd_, kInputPiece) != ARCHIVE_OK ||
        archive_read_next_header(filtered_->a, &entry) != ARCHIVE_OK || archive_filter_count(filtered_->a) <= 1) {
      Stop();
      failure_ = ExtractResult::BadArchive;
      return false;
    }
  }
  ended_ = false;
  return true;
}

size_t CheckedDecompressor::Read(void* out, size_t size) {
  if (ended_ || size == 0) return 0;
  const size_t n = gzip_ ? ReadGzip(out, size) : ReadFiltered(out, size);
  position_ += n;
  return n;
}

// Members follow each other; bytes after the last member that do not start another
// one end the stream, as gzip ignores them. A failed check or a stream cut short is
// CrcError.
size_t CheckedDecompressor::ReadGzip(void* out, size_t size) {
  Gzip& g = *gzip_;
  z_stream& z = g.z;
  z.next_out = static_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
  const uInt asked = z.avail_out;
  while (z.avail_out > 0) {
    if (z.avail_in == 0) {
      const ssize_t n = ::pread(fd_, g.in.data(), g.in.size(), static_cast<off_t>(g.offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure_ = ExtractResult::IoError;
        ended_ = true;
        break;
      }
      if (n == 0) {
        if (!g.memberEnded) failure_ = ExtractResult::CrcError;
        ended_ = true;
        break;
      }
      g.offset += static_cast<uint64_t>(n);
      z.next_in = g.in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    if (g.memberEnded) {
      if (z.next_in[0] != 0x1F) {
        ended_ = true;
        break;
      }
      inflateReset(&z);
      g.memberEnded = false;
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      g.memberEnded = true;
      continue;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) continue;
    if (rc != Z_OK) {
      failure_ = rc == Z_MEM_ERROR ? ExtractResult::OutOfMemory : ExtractResult::CrcError;
      ended_ = true;
      break;
    }
  }
  return asked - z.avail_out;
}

// bzip2, xz and zstd check their own CRCs and checksums in libarchive; a failed check
// or a cut stream ends the read with an error.
size_t CheckedDecompressor::ReadFiltered(void* out, size_t size) {
  size_t done = 0;
  auto* p = static_cast<char*>(out);
  while (done < size) {
    const la_ssize_t n = archive_read_data(filtered_->a, p + done, size - done);
    if (n < 0) {
      failure_ = ExtractResult::CrcError;
      ended_ = true;
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace VrellZip
