#pragma once
// The stored bytes of one prepared entry: held in memory up to 64 MiB, beyond that
// spilled to a private temporary file (removed from its folder at once, so nothing is
// left behind), so that memory grows with the number of entries in flight, not with
// file sizes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace VrellZip {

class ZipPayload {
 public:
  static constexpr size_t kMemoryLimit = 64u << 20;
  static constexpr size_t kPiece = 1u << 20;

  ZipPayload() = default;
  ~ZipPayload();
  ZipPayload(ZipPayload&& other) noexcept;
  ZipPayload& operator=(ZipPayload&& other) noexcept;
  ZipPayload(const ZipPayload&) = delete;
  ZipPayload& operator=(const ZipPayload&) = delete;

  // Appends bytes; false with errno in error when the spill file cannot take them.
  bool Append(const uint8_t* data, size_t length);
  uint64_t Size() const { return size_; }
  bool Spilled() const { return fd_ >= 0; }
  // Runs fn over the bytes in pieces of at most 1 MiB, in order, writing back what fn
  // changed; false when fn or the file fails.
  bool Transform(const std::function<bool(uint8_t*, size_t)>& fn);
  // Hands the bytes to fn in pieces of at most 1 MiB, in order; false when fn or a read
  // fails (then with errno in error).
  bool ForEach(const std::function<bool(const uint8_t*, size_t)>& fn) const;
  void Release();

  // errno of the failed file call; kept until the entry is released.
  mutable int error = 0;

 private:
  std::vector<uint8_t> memory_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace VrellZip
