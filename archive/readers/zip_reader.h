#pragma once
// Lists a ZIP archive (single file or split set) from its end record and central
// directory only; never reads local headers or data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/common/file_reader.h"

namespace VrellZip {

struct ZipReaderEntry {
  std::wstring name;  // decoded, NFC
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint16_t method = 0;  // 99 = WinZip AES
  uint32_t crc32 = 0;
  bool isDirectory = false;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t externalAttributes = 0;
  bool encrypted = false;
  uint16_t aesMethod = 0;
  uint8_t aesStrength = 0;
};

// The archive file itself. Linux has no overlapped reads; reads go by offset.
struct ZipSourceFile {
  ReadOnlyFile file;
  uint64_t size = 0;
  bool overlapped = false;

  bool Open(const std::wstring& path);
  void Close();
  // Reads in pieces of at most 256 MiB; a short piece ends the read with true.
  bool Read(uint64_t offset, void* buffer, size_t length, size_t* bytesRead) const;
};

// The parts of a split set, joined into one stream.
struct ZipVolumeSet {
  struct Part {
    ReadOnlyFile file;
    uint64_t start = 0;
    uint64_t size = 0;
  };
  std::vector<Part> parts;
  uint64_t totalSize = 0;

  // Numeric family (x.zip.001, x.zip.002, ...) for an extension of digits only,
  // else the ".z" family (x.z01, x.z02, ..., then path itself). Needs two parts.
  bool Open(const std::wstring& path);
  void Close();
  // Reads exactly length bytes across parts; false when any is missing.
  bool Read(uint64_t offset, void* buffer, size_t length) const;
  const Part* PartNumber(uint64_t disk) const;
};

// Why the last Open answered false.
enum class ZipReadProblem {
  None,
  CannotOpen,
  TooSmall,
  TailUnreadable,
  NoEndRecord,
  DirectoryBeyondFile,
  DirectoryUnreadable,
  NoEntries,
};
const wchar_t* ZipReadProblemText(ZipReadProblem problem);

class ZipReader {
 public:
  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Reads the archive at path; true when at least one entry was listed.
  bool Open(const std::wstring& path);

  int32_t codePage = -1;
  std::vector<ZipReaderEntry> entries;
  ZipReadProblem problem = ZipReadProblem::None;

 private:
  // Where the central directory lies and how many records it holds, as the end records say.
  struct DirectoryPlace {
    uint64_t startDisk = 0;
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };

  bool ReadStream(uint64_t offset, void* buffer, size_t length, size_t* got) const;
  bool Fail(ZipReadProblem p);
  // The steps of Open.
  void OpenSplitSet(const std::wstring& path);
  bool ReadEndRecord(uint64_t total, DirectoryPlace& place, uint64_t& endRecordAt);
  void ReadZip64EndRecord(uint64_t endRecordAt, DirectoryPlace& place) const;
  bool ReadDirectory(uint64_t total, DirectoryPlace& place, std::unique_ptr<unsigned char[]>& dir, size_t& size);
  void ReadEntries(const unsigned char* dir, size_t size, uint64_t count);

  ZipSourceFile source;
  ZipVolumeSet volumes;
  bool split = false;
};

// The smallest central-directory record, used to bound a recorded entry count.
constexpr size_t kZipCentralRecordSize = 46;

}  // namespace VrellZip
