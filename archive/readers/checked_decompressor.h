#pragma once
// The decompressed bytes of a compressed single stream (gzip, bzip2, xz, zstd),
// read in order and checked on the way: zlib inflates gzip and checks every
// member's CRC-32 and length against its trailer (libarchive's gzip filter checks
// neither); libarchive's filters read bzip2, xz and zstd with their own checks.
// Nothing of the stream is kept beyond the decoders' own windows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/format_kind.h"

namespace VrellZip {

class CheckedDecompressor {
 public:
  CheckedDecompressor(std::wstring path, FormatKind kind);
  ~CheckedDecompressor();
  CheckedDecompressor(const CheckedDecompressor&) = delete;
  CheckedDecompressor& operator=(const CheckedDecompressor&) = delete;

  // Starts again at the first decompressed byte; false when the file cannot be
  // opened or holds no stream the decoders take (Failure says which).
  bool Restart();
  // Up to size bytes at Position(); fewer only at the end of the stream or at a
  // failure, 0 when nothing is left.
  size_t Read(void* out, size_t size);
  // Starts (Restart calls) of every decompressor of the process so far: what a
  // walk or an extraction costs, in passes over the stream.
  static uint64_t StartsSoFar();
  // Decompressed bytes read since the start.
  uint64_t Position() const { return position_; }
  // Ok while the stream is sound, else why it stopped: CrcError for a failed check,
  // a damaged or cut stream; IoError for a failed read; BadArchive for a stream
  // the decoders do not take.
  ExtractResult Failure() const { return failure_; }

 private:
  struct Gzip;
  struct Filtered;
  void Stop();
  size_t ReadGzip(void* out, size_t size);
  size_t ReadFiltered(void* out, size_t size);

  std::wstring path_;
  FormatKind kind_;
  int fd_ = -1;
  std::unique_ptr<Gzip> gzip_;
  std::unique_ptr<Filtered> filtered_;
  uint64_t position_ = 0;
  bool ended_ = true;
  ExtractResult failure_ = ExtractResult::Ok;
};

}  // namespace VrellZip
