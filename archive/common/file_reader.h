#pragma once
// A read-only file read by offset (pread), in bounded pieces.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

class ReadOnlyFile {
 public:
  // Largest single read handed to the kernel.
  static constexpr size_t kMaxPiece = 0x10000000;  // 256 MiB

  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

  // Opens a regular file; false when it cannot be opened, sized or is no regular file.
  bool Open(const std::wstring& path, bool sequential = false);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  int Descriptor() const { return fd_; }

  // Reads up to length bytes at offset. False on a read error; true otherwise,
  // with *got the bytes read (fewer than asked at the end of the file).
  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Opens path for reading when it is a regular file and returns the descriptor,
// else -1. The open never waits (O_NONBLOCK: a FIFO or device named like an
// archive would block a plain open); *notRegular (when given) tells that the
// path exists but is no regular file.
int OpenRegularFile(const std::wstring& path, bool* notRegular = nullptr);

// The failure text of an archive path that exists but is no regular file.
constexpr const wchar_t* kNotRegularFile = L"not a regular file";

// True when a file-system object (anything) exists at path.
bool PathExists(const std::wstring& path);

}  // namespace VrellZip
