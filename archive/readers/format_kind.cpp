#include "archive/readers/format_kind.h"

#include <cstring>
#include <cwchar>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"

namespace VrellZip {

int32_t PublicFormatCode(FormatKind kind) {
  switch (kind) {
    case FormatKind::Zip: return 1;
    case FormatKind::SevenZip: return 2;
    case FormatKind::Rar: return 3;
    case FormatKind::Rar5: return 4;
    case FormatKind::Rar7: return 4;
    case FormatKind::Tar: return 5;
    case FormatKind::Gzip: return 6;
    case FormatKind::Bzip2: return 7;
    case FormatKind::Xz: return 8;
    case FormatKind::Alz: return 17;
    case FormatKind::Egg: return 18;
    case FormatKind::Cab: return 14;
    case FormatKind::Iso: return 15;
    case FormatKind::Wim: return 16;
    case FormatKind::Arj: return 13;
    case FormatKind::Lzh: return 12;
    case FormatKind::Lzma: return 11;
    case FormatKind::Compress: return 21;
    case FormatKind::Deb: return 28;
    case FormatKind::Compound: return 30;
    case FormatKind::Udf: return 27;
    case FormatKind::Nsis: return 31;
    case FormatKind::Zstd: return 9;
    case FormatKind::Lz4: return 10;
    case FormatKind::Brotli: return 20;
    case FormatKind::Rpm: return 29;
    case FormatKind::Asar: return 34;
    case FormatKind::Split: return 26;
    case FormatKind::Vip: return 19;
    case FormatKind::Dmg: return 32;
    case FormatKind::Xar: return 33;
    default: return 0;  // Unknown, Executable, DiskImage, Cpio, Lz5, Lizard, 34, Vhd, Vmdk, Chm, > 40
  }
}

const wchar_t* PublicFormatName(int32_t code) {
  static const wchar_t* const kNames[] = {
      L"unknown", L"zip",  L"7z",    L"rar",  L"rar5",  L"tar",  L"gz",       L"bz2",
      L"xz",      L"zstd", L"lz4",   L"lzma", L"lzh",   L"arj",  L"cab",      L"iso",
      L"wim",     L"alz",  L"egg",   L"vip",  L"br",    L"z",    L"tgz",      L"tbz2",
      L"txz",     L"tzst", L"split", L"udf",  L"deb",   L"rpm",  L"compound", L"nsis",
      L"dmg",     L"xar",  L"asar"};
  if (code < 0 || code > 34) return kNames[0];
  return kNames[code];
}

namespace {

bool Starts(const unsigned char* b, size_t n, std::initializer_list<unsigned char> sig) {
  if (n < sig.size()) return false;
  size_t i = 0;
  for (unsigned char c : sig) {
    if (b[i++] != c) return false;
  }
  return true;
}

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

FormatKind Lz4Family(const unsigned char* b, size_t n) {
  if (Starts(b, n, {0x04, 0x22, 0x4D, 0x18})) return FormatKind::Lz4;
  if (Starts(b, n, {0x05, 0x22, 0x4D, 0x18})) return FormatKind::Lz5;
  if (Starts(b, n, {0x06, 0x22, 0x4D, 0x18})) return FormatKind::Lizard;
  return FormatKind::Unknown;
}

}  // namespace

FormatKind DetectKindFromHead(const unsigned char* b, size_t n) {
  if (n < 4) return FormatKind::Unknown;
  // By the first byte, at most one family.
  switch (b[0]) {
    case 0x1F:
      if (b[1] == 0x8B) return FormatKind::Gzip;
      break;
    case 0x37:
      if (Starts(b, n, {0x37, 0x7A, 0xBC, 0xAF})) return FormatKind::SevenZip;
      break;
    case 0x41:
      if (Starts(b, n, {0x41, 0x4C, 0x5A, 0x01})) return FormatKind::Alz;
      break;
    case 0x42:
      if (b[1] == 0x5A) return FormatKind::Bzip2;
      break;
    case 0x45:
      if (Starts(b, n, {0x45, 0x47, 0x47, 0x41})) return FormatKind::Egg;
      break;
    case 0x56:
      if (Starts(b, n, {0x56, 0x49, 0x03, 0x04})) return FormatKind::Vip;
      break;
    case 0x4D:
      if (Starts(b, n, {0x4D, 0x53, 0x43, 0x46})) return FormatKind::Cab;
      break;
    case 0x50:
      if (Starts(b, n, {0x50, 0x4B, 0x03, 0x04}) || Starts(b, n, {0x50, 0x4B, 0x05, 0x06}))
        return FormatKind::Zip;
      break;
    case 0x52:
      if (Starts(b, n, {0x52, 0x61, 0x72, 0x21}))
        return (n >= 7 && b[6] == 0x01) ? FormatKind::Rar5 : FormatKind::Rar;
      break;
    case 0x60:
      if (b[1] == 0xEA) return FormatKind::Arj;
      break;
    case 0xFD:
      if (Starts(b, n, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})) return FormatKind::Xz;
      break;
    default:
      break;
  }
  if (n > 4 && b[2] == 0x2D && b[3] == 0x6C && b[4] == 0x68) return FormatKind::Lzh;
  if (Starts(b, n, {0x5D, 0x00, 0x00})) return FormatKind::Lzma;
  if (Starts(b, n, {0x1F, 0x9D})) return FormatKind::Compress;
  if (n >= 7 && b[0] == 0x21) {
    if (Starts(b, n, {0x21, 0x3C, 0x61, 0x72, 0x63, 0x68, 0x3E})) return FormatKind::Deb;
  } else {
    FormatKind lz = Lz4Family(b, n);
    if (lz != FormatKind::Unknown) return lz;
    if (Starts(b, n, {0x28, 0xB5, 0x2F, 0xFD})) return FormatKind::Zstd;
    if (Starts(b, n, {0xD0, 0xCF, 0x11, 0xE0})) return FormatKind::Compound;
  }
  if (n > 11) {
    const uint32_t magic = Le32(b);
    if (magic >= 0x184D2A50 && magic <= 0x184D2A5F) {
      const uint64_t skip = Le32(b + 4);
      if (n >= skip + 12) {
        FormatKind lz = Lz4Family(b + skip + 8, 4);
        if (lz != FormatKind::Unknown) return lz;
      }
    }
  }
  if (Starts(b, n, {0xED, 0xAB, 0xEE, 0xDB})) return FormatKind::Rpm;
  if (Starts(b, n, {0x71, 0xC7}) || Starts(b, n, {0xC7, 0x71})) return FormatKind::Cpio;
  if (n > 5 && b[0] == '0') {
    if (!std::memcmp(b, "070701", 6) || !std::memcmp(b, "070702", 6) || !std::memcmp(b, "070707", 6))
      return FormatKind::Cpio;
  } else if (Starts(b, n, {0x4D, 0x5A})) {
    return FormatKind::Executable;
  }
  return FormatKind::Unknown;
}

FormatKind DetectKindFromExtension(const std::wstring& path) {
  if (path.empty()) return FormatKind::Unknown;
  const std::wstring ext = LowerExtension(path);
  struct Rule {
    const wchar_t* ext;
    FormatKind kind;
  };
  static const Rule kRules[] = {
      {L"alz", FormatKind::Alz},        {L"egg", FormatKind::Egg},
      {L"zip", FormatKind::Zip},        {L"zipx", FormatKind::Zip},
      {L"jar", FormatKind::Zip},        {L"apk", FormatKind::Zip},
      {L"cbz", FormatKind::Zip},        {L"7z", FormatKind::SevenZip},
      {L"rar", FormatKind::Rar},        {L"cbr", FormatKind::Rar},
      {L"tar", FormatKind::Tar},        {L"gz", FormatKind::Gzip},
      {L"gzip", FormatKind::Gzip},      {L"tgz", FormatKind::Gzip},
      {L"bz2", FormatKind::Bzip2},      {L"tbz2", FormatKind::Bzip2},
      {L"tbz", FormatKind::Bzip2},      {L"xz", FormatKind::Xz},
      {L"txz", FormatKind::Xz},         {L"cab", FormatKind::Cab},
      {L"iso", FormatKind::Iso},        {L"wim", FormatKind::Wim},
      {L"swm", FormatKind::Wim},        {L"esd", FormatKind::Wim},
      {L"arj", FormatKind::Arj},        {L"lzh", FormatKind::Lzh},
      {L"lha", FormatKind::Lzh},        {L"lzma", FormatKind::Lzma},
      {L"z", FormatKind::Compress},     {L"tlz", FormatKind::Compress},
      {L"deb", FormatKind::Deb},        {L"msi", FormatKind::Compound},
      {L"msp", FormatKind::Compound},   {L"udf", FormatKind::Udf},
      {L"exe", FormatKind::Executable}, {L"sfx", FormatKind::Executable},
      {L"img", FormatKind::DiskImage},  {L"bin", FormatKind::DiskImage},
      {L"zst", FormatKind::Zstd},       {L"zstd", FormatKind::Zstd},
      {L"lz4", FormatKind::Lz4},        {L"lz5", FormatKind::Lz5},
      {L"liz", FormatKind::Lizard},     {L"lizard", FormatKind::Lizard},
      {L"br", FormatKind::Brotli},      {L"cpio", FormatKind::Cpio},
      {L"rpm", FormatKind::Rpm},        {L"asar", FormatKind::Asar},
      {L"vz", FormatKind::Vip},         {L"vip", FormatKind::Vip},
      {L"vhd", FormatKind::Vhd},        {L"vhdx", FormatKind::Vhd},
      {L"vmdk", FormatKind::Vmdk},      {L"dmg", FormatKind::Dmg},
      {L"chm", FormatKind::Chm},        {L"xar", FormatKind::Xar},
  };
  for (const Rule& r : kRules) {
    if (ext == r.ext) return r.kind;
  }
  if (ext == L"001") {
    const size_t last = path.find_last_of(L'.');
    const size_t prev = last == 0 ? std::wstring::npos : path.find_last_of(L'.', last - 1);
    if (prev == std::wstring::npos) return FormatKind::Split;
    const std::wstring inner = LowerExtension(path.substr(0, last));
    if (inner == L"7z") return FormatKind::SevenZip;
    if (inner == L"zip") return FormatKind::Zip;
    if (inner == L"rar") return FormatKind::Rar;
    if (inner == L"tar") return FormatKind::Tar;
    return FormatKind::Split;
  }
  return FormatKind::Unknown;
}

FormatKind DetectFormatKind(const std::wstring& path) {
  ReadOnlyFile file;
  if (file.Open(path)) {
    unsigned char head[kDetectHeadBytes] = {};
    size_t n = 0;
    const bool ok = file.ReadAt(0, head, sizeof head, &n);
    file.Close();
    if (ok && n >= 4) {
      FormatKind kind = DetectKindFromHead(head, n);
      if (kind != FormatKind::Unknown) return kind;
    }
  }
  return DetectKindFromExtension(path);
}

int32_t DetectPublicFormatOfBuffer(const unsigned char* b, uint64_t size) {
  if (!b || size < 4) return 0;
  const size_t n = size > 16 ? 16 : static_cast<size_t>(size);
  if (Starts(b, n, {0x50, 0x4B, 0x03, 0x04}) || Starts(b, n, {0x50, 0x4B, 0x05, 0x06}) ||
      Starts(b, n, {0x50, 0x4B, 0x07, 0x08}))
    return 1;
  if (Starts(b, n, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})) return 2;
  if (Starts(b, n, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00})) return 3;
  if (Starts(b, n, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00})) return 4;
  if (Starts(b, n, {0x1F, 0x8B})) return 6;
  if (Starts(b, n, {0x42, 0x5A, 0x68})) return 7;
  if (Starts(b, n, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})) return 8;
  if (Starts(b, n, {0x28, 0xB5, 0x2F, 0xFD})) return 9;
  if (Starts(b, n, {0x04, 0x22, 0x4D, 0x18})) return 10;
  if (Starts(b, n, {0x41, 0x4C, 0x5A, 0x01})) return 17;
  if (Starts(b, n, {0x45, 0x47, 0x47, 0x41})) return 18;
  if (Starts(b, n, {0x56, 0x49, 0x03, 0x04})) return 19;
  return 0;
}

bool IsCompoundTar(const std::wstring& path, FormatKind kind) {
  if (kind != FormatKind::Gzip && kind != FormatKind::Bzip2 && kind != FormatKind::Xz &&
      kind != FormatKind::Zstd)
    return false;
  const std::wstring ext = LowerExtension(path);
  // "tzst" is the name the builder gives its own zstd-compressed tar, so it reads back as one.
  if (ext == L"tgz" || ext == L"tbz" || ext == L"tbz2" || ext == L"txz" || ext == L"tzst") return true;
  std::wstring lower = path;
  for (auto& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
  for (const wchar_t* suffix : {L".tar.gz", L".tar.bz2", L".tar.xz", L".tar.zst", L".tar.zstd"}) {
    const size_t len = std::wcslen(suffix);
    if (lower.size() >= len && lower.compare(lower.size() - len, len, suffix) == 0) return true;
  }
  return false;
}

}  // namespace VrellZip
