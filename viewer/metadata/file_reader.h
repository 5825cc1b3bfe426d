#pragma once
// The byte source of the readers that may need more than a file's head: the bytes held in
// memory (usually the first part of the file) and, when known, the file's path, from which
// ranges beyond them are read. The reader owns nothing; the caller keeps the buffer and the
// path alive during the call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace metadata {

struct FileReader {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  const std::wstring* path = nullptr;  // null or empty: only the memory bytes exist

  bool HasPath() const { return path && !path->empty(); }

  // `length` bytes at `offset`: a pointer into `data` when they lie there, else (with a
  // path) into `buffer`, read from the file opened anew for this range and closed again.
  // Null for a length of 0, a range that overflows, a length above 0xFFFFFFFF without the
  // memory bytes, a file that is not a regular file, or a file that ends first.
  const std::uint8_t* ReadAt(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& buffer) const;
  // Up to `length` bytes of the file at `offset` into `buffer` (resized to what was read),
  // read through the path whatever the memory bytes hold: fewer where the file ends first,
  // none without a path or for a file that is not a regular file.
  std::size_t ReadFileAtMost(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& buffer) const;
};

}  // namespace metadata
