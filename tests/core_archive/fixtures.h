#pragma once
// Archive fixtures built in the tests: ZIPs through Info-ZIP, 7z through p7zip, and
// ALZ/EGG byte images assembled here (no Debian tool writes those).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// Runs a shell command in `dir`; true on exit status 0.
bool Run(const std::string& dir, const std::string& command);
// Creates the files (relative names, folders made as needed) under dir/src and zips
// them into dir/name with the given zip options; returns the archive's path.
std::string MakeZip(const std::string& dir, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files, const std::string& options = "");
std::wstring Wide(const std::string& utf8);
Bytes RawDeflate(const Bytes& data);
Bytes Pattern(size_t n, unsigned seed = 1);

// ALZ: header, then file records, then the end marker.
struct AlzRecord {
  std::string name;
  Bytes packed;
  std::uint64_t unpackedSize = 0;
  std::uint8_t method = 0;   // 0 stored, 1 bzip2, 2 deflate
  unsigned width = 4;        // size field width (0, 1, 2, 4, 8)
  bool encrypted = false;
  bool directory = false;
  std::uint64_t storedSizeOverride = 0;  // when non-zero, written instead of packed.size()
  std::uint8_t descriptorOverride = 0;   // when non-zero, the whole descriptor byte
};
Bytes BuildAlz(const std::vector<AlzRecord>& records, bool endMarker = true);
Bytes AlzFileRecord(const AlzRecord& r);

// EGG: header, then per file: file header, name, optional encryption, blocks.
struct EggFile {
  std::string name;
  std::vector<std::pair<Bytes, std::uint32_t>> blocks;  // packed bytes, unpacked size
  std::uint8_t method = 0;  // 0 stored, 1 deflate
  bool encrypted = false;
  size_t nameLengthOverride = 0;
};
Bytes BuildEgg(const std::vector<EggFile>& files);

}  // namespace fixtures
