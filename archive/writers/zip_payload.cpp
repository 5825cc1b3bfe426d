/*
 * Collects bytes in a vector until an append would pass the memory limit, then moves them to an
 * unlinked temporary file and keeps writing there. The descriptor tells the two states apart:
 * while it is negative the vector holds the bytes, afterwards the file does. Reads and in-place
 * rewrites branch on it and visit the same piece boundaries either way. Release returns the object
 * to the empty in-memory state.
 */
#include "archive/writers/zip_payload.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "archive/common/helpers.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip {

ZipPayload::~ZipPayload() { Release(); }

ZipPayload::ZipPayload(ZipPayload&& other) noexcept
    : error(other.error), memory_(std::move(other.memory_)), fd_(other.fd_), size_(other.size_) {
  // The descriptor has one owner: left in the source, it would be closed by that object's
  // destructor while still in use here.
  other.fd_ = -1;
  other.size_ = 0;
}

ZipPayload& ZipPayload::operator=(ZipPayload&& other) noexcept {
  if (this != &other) {
    Release();
    error = other.error;
    memory_ = std::move(other.memory_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
    other.size_ = 0;
  }
  return *this;
}

bool ZipPayload::Append(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  // The limit is inclusive: 60 MiB held plus 4 MiB stays in memory, one byte more spills. Once
  // spilled, later appends go to the file however small.
  if (fd_ < 0 && memory_.size() + length <= kMemoryLimit) {
    memory_.insert(memory_.end(), data, data + length);
    size_ += length;
    return true;
  }
  if (fd_ < 0) {
    std::wstring path;
    fd_ = CreatePrivateTempFile(L"VrellZipLib-payload-", L".tmp", path);
    if (fd_ < 0) {
      error = errno ? errno : EIO;
      return false;
    }
    ::unlink(PathToOs(path).c_str());
    // The held bytes go first to keep the order; size_ already counts them, so just the new length
    // is added below.
    if (!WriteAllToFd(fd_, memory_.data(), memory_.size(), &error)) return false;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(memory_);
  }
  if (!WriteAllToFd(fd_, data, length, &error)) return false;
  size_ += length;
  return true;
}

bool ZipPayload::Transform(const std::function<bool(uint8_t*, size_t)>& fn) {
  if (fd_ < 0) {
    for (size_t at = 0; at < memory_.size(); at += kPiece) {
      const size_t n = std::min(kPiece, memory_.size() - at);
      if (!fn(memory_.data() + at, n)) return false;
    }
    return true;
  }
  std::vector<uint8_t> buffer(kPiece);
  for (uint64_t at = 0; at < size_;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, size_ - at));
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buffer.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        // A read of 0 means the file is shorter than size_; errno is not set then, so EIO stands
        // in.
        error = r < 0 ? errno : EIO;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    if (!fn(buffer.data(), n)) return false;
    size_t put = 0;
    while (put < n) {
      // pwrite leaves the file position alone, so a later Append still continues at the end.
      const ssize_t w = ::pwrite(fd_, buffer.data() + put, n - put, static_cast<off_t>(at + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : EIO;
        return false;
      }
      put += static_cast<size_t>(w);
    }
    at += n;
  }
  return true;
}

bool ZipPayload::ForEach(const std::function<bool(const uint8_t*, size_t)>& fn) const {
  if (fd_ < 0) {
    for (size_t at = 0; at < memory_.size(); at += kPiece)
      if (!fn(memory_.data() + at, std::min(kPiece, memory_.size() - at))) return false;
    return true;
  }
  std::vector<uint8_t> buffer(kPiece);
  for (uint64_t at = 0; at < size_;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, size_ - at));
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buffer.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        error = r < 0 ? errno : EIO;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    if (!fn(buffer.data(), n)) return false;
    at += n;
  }
  return true;
}

void ZipPayload::Release() {
  std::vector<uint8_t>().swap(memory_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace VrellZip
