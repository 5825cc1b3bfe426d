#pragma once
// Archive format kinds (what the library reads with) and the public format
// codes of the C interface, and the detection of both.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

enum class FormatKind : int32_t {
  Unknown = 0,
  Zip = 1,
  SevenZip = 2,
  Rar = 3,
  Rar5 = 4,
  Rar7 = 5,
  Tar = 6,
  Gzip = 7,
  Bzip2 = 8,
  Xz = 9,
  Alz = 10,
  Egg = 11,
  Cab = 12,
  Iso = 13,
  Wim = 14,
  Arj = 15,
  Lzh = 16,
  Lzma = 17,
  Compress = 18,
  Deb = 19,
  Compound = 20,
  Udf = 21,
  Executable = 22,
  Nsis = 23,
  DiskImage = 24,
  Zstd = 25,
  Lz4 = 26,
  Brotli = 27,
  Cpio = 28,
  Rpm = 29,
  Asar = 30,
  Split = 31,
  Lz5 = 32,
  Lizard = 33,
  NoFormat = 34,
  Vip = 35,
  Vhd = 36,
  Vmdk = 37,
  Dmg = 38,
  Chm = 39,
  Xar = 40,
};

// How many bytes detection of a path reads at most.
constexpr size_t kDetectHeadBytes = 64;

int32_t PublicFormatCode(FormatKind kind);
const wchar_t* PublicFormatName(int32_t code);

// First bytes of the file (at most kDetectHeadBytes), then the extension.
FormatKind DetectFormatKind(const std::wstring& path);
// The first-bytes rules alone, over a head already read; Unknown when none matches.
FormatKind DetectKindFromHead(const unsigned char* b, size_t n);
// The extension rules alone.
FormatKind DetectKindFromExtension(const std::wstring& path);

// Public code of a memory buffer, by its first bytes only.
int32_t DetectPublicFormatOfBuffer(const unsigned char* data, uint64_t size);

bool IsCompoundTar(const std::wstring& path, FormatKind kind);

}  // namespace VrellZip
