#pragma once
// Hand-made ZIP bytes for the tests: exact control over names, host system,
// flags, extra fields and the end records, which no archiver offers.
#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::string;

struct Entry {
  Bytes name;               // raw name bytes
  Bytes data = "x";         // stored as is (method 0 unless changed)
  uint8_t hostSystem = 0;   // 0 = MS-DOS, 3 = Unix
  uint16_t flags = 0;       // general-purpose flags
  uint16_t method = 0;
  Bytes extra;              // central-directory extra block
  uint16_t extraLengthOverride = 0xFFFF;  // != 0xFFFF: recorded extra length
  uint32_t sizeOverride = 0;              // != 0: recorded sizes in the directory
};

struct Layout {
  Bytes bytes;           // the whole archive
  uint64_t dirOffset = 0;
  uint64_t dirSize = 0;
  uint64_t endOffset = 0;  // offset of the end record
};

void Put16(Bytes& b, uint16_t v);
void Put32(Bytes& b, uint32_t v);
void Put64(Bytes& b, uint64_t v);
Bytes ExtraField(uint16_t id, const Bytes& data);
Bytes UnicodePathExtra(const Bytes& utf8Name);
Bytes EndRecord(uint16_t count, uint32_t dirSize, uint32_t dirOffset, const Bytes& comment = {});

// Local headers and data, the central directory, then an end record (with
// comment). With zip64, a ZIP64 end record and locator precede it and the
// 32-bit fields hold their escape values.
Layout Build(const std::vector<Entry>& entries, const Bytes& comment = {}, bool zip64 = false);

void WriteFile(const std::string& path, const Bytes& bytes);
// Writes bytes as dir/name and returns that path.
std::string WriteInto(const std::string& dir, const std::string& name, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace ziptest
