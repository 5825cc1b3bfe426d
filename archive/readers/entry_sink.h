#pragma once
// Where a reader hands an entry's bytes when the caller does not want a
// growable buffer: a bounded memory area, a stream, a counter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/readers/archive_decoder.h"

namespace VrellZip {

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // False stops the extraction.
  virtual bool Write(const void* data, size_t size) = 0;
};

// Growable memory up to a limit; past it the write fails and overflowed is set.
class VectorSink final : public EntrySink {
 public:
  VectorSink(std::vector<uint8_t>& out, uint64_t limit) : out_(out), limit_(limit) {}
  bool Write(const void* data, size_t size) override;
  bool overflowed = false;

 private:
  std::vector<uint8_t>& out_;
  uint64_t limit_;
};

// An open file below the destination: every byte written, then the entry's modification time
// (Windows FILETIME, 0 or earlier than 1970 leaves it) and the close.
class FileEntrySink final : public EntrySink {
 public:
  explicit FileEntrySink(int fd) : fd_(fd) {}
  ~FileEntrySink() override { Finish(0); }
  FileEntrySink(const FileEntrySink&) = delete;
  FileEntrySink& operator=(const FileEntrySink&) = delete;
  bool Write(const void* data, size_t size) override;
  void Finish(uint64_t fileTime);
  bool failed = false;
  int error = 0;  // errno of the failed write

 private:
  int fd_;
};

// Readers that can extract an entry into any sink implement this beside
// IArchiveDecoder; the C interface uses it to fill caller buffers directly.
class ISinkExtraction {
 public:
  virtual ~ISinkExtraction() = default;
  virtual ExtractResult ExtractToSink(uint32_t index, EntrySink& sink) = 0;
};

}  // namespace VrellZip
