#pragma once
// A read-only file read with positioned reads only. Nothing is mapped: a file that
// another process truncates meanwhile gives a failed read, never a SIGBUS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrellarc::detail {

class PositionalFile {
 public:
  PositionalFile() = default;
  ~PositionalFile();
  PositionalFile(const PositionalFile&) = delete;
  PositionalFile& operator=(const PositionalFile&) = delete;

  // Opens an existing regular file (a folder, device or pipe is refused).
  bool Open(const std::wstring& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The size measured at Open.
  std::uint64_t Size() const { return size_; }
  // The whole range or false; never reads outside the size measured at Open.
  bool ReadAt(std::uint64_t offset, void* dst, std::uint64_t length) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Random reads through a window of the file, for byte-wise walks over large files.
class WindowedReader {
 public:
  explicit WindowedReader(const PositionalFile& file, std::size_t window = 1u << 20) : file_(file), window_(window) {}
  std::uint64_t Size() const { return file_.Size(); }
  // A pointer to `length` bytes at `offset` (length at most the window), null on failure.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t length);

 private:
  const PositionalFile& file_;
  std::size_t window_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t bufStart_ = 0;
};

}  // namespace vrellarc::detail
