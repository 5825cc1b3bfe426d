#pragma once
// The five EGG compression methods (store, raw deflate, bzip2, AZO, LZMA with its 9-byte
// header) over one streaming loop: compressed pieces come from a source (memory, the
// volume set, a worker's own file), are decrypted when a cipher is given, decoded, counted
// into the CRC-32 and handed to an output, never past the expected size. Memory decodes
// grow their output as data comes, up to the expected size.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/readers/archive_decoder.h"

namespace VrellZip {

class EggCipher;
class EggVolumeSet;
class ReadOnlyFile;
class StagedFile;

// Reflected CRC-32 (0xEDB88320) in pieces below 2^31.
uint32_t EggCrc32(uint32_t crc, const void* data, size_t size);

// Exactly length compressed bytes, or false.
class EggSource {
 public:
  virtual ~EggSource() = default;
  virtual bool Fetch(uint8_t* buffer, size_t length) = 0;
};

// A base pointer, a total length and a position.
class EggMemorySource final : public EggSource {
 public:
  EggMemorySource(const uint8_t* base, size_t length) : base_(base), length_(length) {}
  bool Fetch(uint8_t* buffer, size_t length) override;

 private:
  const uint8_t* base_;
  size_t length_;
  size_t position_ = 0;
};

// The volume set from its current position.
class EggVolumeSource final : public EggSource {
 public:
  explicit EggVolumeSource(EggVolumeSet& set) : set_(set) {}
  bool Fetch(uint8_t* buffer, size_t length) override;

 private:
  EggVolumeSet& set_;
};

// A worker's own descriptor of a single-file archive, from a file offset on.
class EggHandleSource final : public EggSource {
 public:
  EggHandleSource(const ReadOnlyFile& file, uint64_t offset) : file_(file), offset_(offset) {}
  bool Fetch(uint8_t* buffer, size_t length) override;

 private:
  const ReadOnlyFile& file_;
  uint64_t offset_;
};

// Where decoded bytes go; anything but Ok ends the decode with that result.
class EggOutput {
 public:
  virtual ~EggOutput() = default;
  virtual ExtractResult Put(const uint8_t* data, size_t length) = 0;
};

// Appends into a vector that grows as data comes, never beyond capacity.
class EggMemorySink final : public EggOutput {
 public:
  EggMemorySink(std::vector<uint8_t>& out, uint64_t capacity) : out_(out), capacity_(capacity) {}
  ExtractResult Put(const uint8_t* data, size_t length) override;

 private:
  std::vector<uint8_t>& out_;
  uint64_t capacity_;
};

// Writes everything in pieces of at most 1 MiB; IoError when a piece fails.
ExtractResult WriteAllToFile(StagedFile& file, const uint8_t* data, uint64_t length);

// A staged file; a failed write is IoError.
class EggFileSink final : public EggOutput {
 public:
  explicit EggFileSink(StagedFile& file) : file_(file) {}
  ExtractResult Put(const uint8_t* data, size_t length) override;

 private:
  StagedFile& file_;
};

// The running extraction's counters a worker's decode adds to (when total is not 0).
struct EggProgressCounters {
  std::atomic<uint64_t>* total = nullptr;
  std::atomic<uint64_t>* done = nullptr;
  std::atomic<uint64_t>* entryDone = nullptr;
};

// One decode: method, compressed bytes to take from the source, the expected output.
struct EggStreamJob {
  uint8_t method = 0;
  uint64_t compressed = 0;
  uint64_t expected = 0;
  bool checkCrc = true;
  uint32_t crc = 0;
  EggCipher* cipher = nullptr;  // decrypts every compressed byte when set
  size_t inBuffer = 1 << 20;    // largest piece fetched (at most the compressed size)
  size_t outBuffer = 1 << 20;
  const EggProgressCounters* progress = nullptr;
};

// The streaming loop. Unsupported for a method above 4; OutOfMemory when the codec state
// cannot be made; IoError for a failed fetch; DataError for codec errors, a stalled
// stream, output beyond the expected size (never handed on) or short of it; CrcError
// last. An output's failure is returned as it is.
ExtractResult EggRunStream(const EggStreamJob& job, EggSource& source, EggOutput& output);
// The streaming loop over one entry of any method, read from `offset` of an open archive
// file and counted into `progress`.
ExtractResult EggHandleToFile(uint8_t method, const ReadOnlyFile& file, uint64_t offset, uint64_t compressed,
                              uint64_t expected, uint32_t crc, EggCipher* cipher, EggOutput& output,
                              const EggProgressCounters& progress);

// The routines of the bzip2 and AZO family, and the LZMA and deflate file decoders.
ExtractResult EggBzip2ToMemory(EggMemorySource& source, uint64_t compressed, uint64_t expected,
                               std::vector<uint8_t>& out);
ExtractResult EggAzoToMemory(EggMemorySource& source, uint64_t compressed, uint64_t expected,
                             std::vector<uint8_t>& out);
ExtractResult EggBzip2ToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                             EggCipher* cipher, EggOutput& output);
ExtractResult EggAzoToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                           EggCipher* cipher, EggOutput& output);
ExtractResult EggBzip2ToSolidSink(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                  EggOutput& sink);
ExtractResult EggAzoToSolidSink(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                EggOutput& sink);
ExtractResult EggInflateBlockToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                    EggCipher* cipher, EggOutput& output);
ExtractResult EggLzmaBlockToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                 EggCipher* cipher, EggOutput& output);

// A whole decrypted block or solid stream into exactly expected bytes; false (out
// emptied) otherwise. The output grows with the data and is never sized to a claim.
bool EggDecompressBuffer(uint8_t method, const uint8_t* source, size_t sourceLength, std::vector<uint8_t>& out,
                         uint64_t expected);

}  // namespace VrellZip
