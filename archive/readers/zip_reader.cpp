#include "archive/readers/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/common/text.h"
#include "archive/readers/zip_names.h"

namespace VrellZip {

namespace {

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const unsigned char* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

bool Sig(const unsigned char* p, unsigned char a, unsigned char b) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxTail = 65558;  // end record + the longest comment
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr int kMaxParts = 10000;

bool IsMacMarkName(const unsigned char* name, size_t n) {
  auto starts = [&](const char* s) {
    const size_t l = std::strlen(s);
    return n >= l && std::memcmp(name, s, l) == 0;
  };
  auto equals = [&](const char* s) { return n == std::strlen(s) && std::memcmp(name, s, n) == 0; };
  if (starts("__MACOSX/") || starts("__MACOSX\\") || equals(".DS_Store") || equals("__MACOSX"))
    return true;
  for (size_t i = 0; i + 10 <= n; ++i) {
    if (name[i] != '/' && name[i] != '\\') continue;
    if (std::memcmp(name + i + 1, ".DS_Store", 9) == 0 || std::memcmp(name + i + 1, "__MACOSX/", 9) == 0)
      return true;
  }
  return false;
}

bool EndsWithSeparator(const std::wstring& s) {
  return !s.empty() && (s.back() == L'/' || s.back() == L'\\');
}

// i in decimal, zero-padded to at least width digits.
std::wstring Padded(int i, size_t width) {
  std::wstring digits = std::to_wstring(i);
  if (digits.size() < width) digits.insert(0, width - digits.size(), L'0');
  return digits;
}

}  // namespace

const wchar_t* ZipReadProblemText(ZipReadProblem problem) {
  switch (problem) {
    case ZipReadProblem::None: return L"";
    case ZipReadProblem::CannotOpen: return L"the archive file cannot be opened";
    case ZipReadProblem::TooSmall: return L"the file is too small to hold an end-of-central-directory record";
    case ZipReadProblem::TailUnreadable: return L"the end of the file cannot be read";
    case ZipReadProblem::NoEndRecord: return L"no end-of-central-directory record";
    case ZipReadProblem::DirectoryBeyondFile: return L"the central directory starts beyond the end of the file";
    case ZipReadProblem::DirectoryUnreadable: return L"the central directory cannot be read";
    case ZipReadProblem::NoEntries: return L"the central directory lists no valid entry";
  }
  return L"";
}

bool ZipSourceFile::Open(const std::wstring& path) {
  Close();
  if (!file.Open(path, /*sequential=*/true)) return false;
  size = file.Size();
  overlapped = false;
  return true;
}

void ZipSourceFile::Close() {
  file.Close();
  size = 0;
  overlapped = false;
}

bool ZipSourceFile::Read(uint64_t offset, void* buffer, size_t length, size_t* bytesRead) const {
  return file.ReadAt(offset, buffer, length, bytesRead);
}

bool ZipVolumeSet::Open(const std::wstring& path) {
  Close();
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring base = path.substr(0, dot);
  const std::wstring ext = path.substr(dot);  // with its dot
  const size_t L = ext.size();
  bool numeric = L > 2;
  for (size_t i = 1; i < L && numeric; ++i) numeric = ext[i] >= L'0' && ext[i] <= L'9';

  std::vector<std::wstring> names;
  for (int i = 1; i <= kMaxParts; ++i) {
    std::wstring name = numeric ? base + L"." + Padded(i, L - 1)
                                : base + L".z" + Padded(i, 2);
    if (!PathExists(name)) break;
    names.push_back(std::move(name));
  }
  if (!numeric) names.push_back(path);

  uint64_t start = 0;
  for (const auto& name : names) {
    Part part;
    if (!part.file.Open(name)) {
      Close();
      return false;
    }
    part.start = start;
    part.size = part.file.Size();
    start += part.size;
    parts.push_back(std::move(part));
  }
  totalSize = start;
  if (parts.size() < 2) {
    Close();
    return false;
  }
  return true;
}

void ZipVolumeSet::Close() {
  parts.clear();
  totalSize = 0;
}

const ZipVolumeSet::Part* ZipVolumeSet::PartNumber(uint64_t disk) const {
  return disk < parts.size() ? &parts[static_cast<size_t>(disk)] : nullptr;
}

bool ZipVolumeSet::Read(uint64_t offset, void* buffer, size_t length) const {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const Part* part = nullptr;
    for (const auto& p : parts) {
      if (p.start <= offset && offset < p.start + p.size) {
        part = &p;
        break;
      }
    }
    if (!part) return false;
    const uint64_t rest = part->start + part->size - offset;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(rest, length));
    size_t got = 0;
    if (!part->file.ReadAt(offset - part->start, out, want, &got) || got == 0) return false;
    out += got;
    offset += got;
    length -= got;
  }
  return true;
}

bool ZipReader::ReadStream(uint64_t offset, void* buffer, size_t length, size_t* got) const {
  if (split) {
    *got = 0;
    if (!volumes.Read(offset, buffer, length)) return false;
    *got = length;
    return true;
  }
  return source.Read(offset, buffer, length, got);
}

bool ZipReader::Fail(ZipReadProblem p) {
  problem = p;
  return false;
}

namespace {

// Any field of the end record that is all ones is found in the ZIP64 end record instead.
bool NeedsZip64(uint64_t count, uint64_t dirSize, uint64_t dirOffset) {
  return count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF;
}

// An archive is taken as UTF-8 when its first record was made on Unix or macOS, or when
// any name is a macOS resource mark; tested before any name is decoded.
bool IsUtf8Archive(const unsigned char* d, size_t size) {
  if (size >= kZipCentralRecordSize && Sig(d, 1, 2) && (d[5] == 3 || d[5] == 19)) return true;
  for (size_t p = 0; p + kZipCentralRecordSize <= size && Sig(d + p, 1, 2);) {
    const size_t n = U16(d + p + 28), m = U16(d + p + 30), k = U16(d + p + 32);
    if (p + kZipCentralRecordSize + n > size) break;
    if (IsMacMarkName(d + p + kZipCentralRecordSize, n)) return true;
    p += kZipCentralRecordSize + n + m + k;
  }
  return false;
}

// The fixed fields of one central-directory record.
ZipReaderEntry CentralRecordFields(const unsigned char* r) {
  ZipReaderEntry e;
  const uint16_t flags = U16(r + 8);
  e.encrypted = (flags & 1) != 0;
  e.method = U16(r + 10);
  e.dosTime = U16(r + 12);
  e.dosDate = U16(r + 14);
  e.crc32 = U32(r + 16);
  e.compressedSize = U32(r + 20);
  e.uncompressedSize = U32(r + 24);
  e.externalAttributes = U32(r + 38);
  return e;
}

// The Info-ZIP Unicode path of a record, when its extra field holds one.
struct UnicodePath {
  const unsigned char* bytes = nullptr;
  size_t length = 0;
};

// The extra fields of one record: the ZIP64 sizes, the WinZip AES strength and method,
// and the Unicode path. A field that runs past the extra area ends the walk.
void ProcessExtra(const unsigned char* x, size_t m, ZipReaderEntry& e, UnicodePath& unicode) {
  for (size_t q = 0; q + 4 <= m;) {
    const uint16_t id = U16(x + q);
    const size_t len = U16(x + q + 2);
    if (q + 4 + len > m) break;
    const unsigned char* data = x + q + 4;
    if (id == 0x0001) {
      size_t at = 0;
      if (e.uncompressedSize == 0xFFFFFFFF && at + 8 <= len) {
        e.uncompressedSize = U64(data + at);
        at += 8;
      }
      if (e.compressedSize == 0xFFFFFFFF && at + 8 <= len) e.compressedSize = U64(data + at);
    } else if (id == 0x9901 && len >= 7) {
      e.aesStrength = data[4];
      e.aesMethod = U16(data + 5);
    } else if (id == 0x7075 && len >= 5 && data[0] == 1) {
      unicode.bytes = data + 5;
      unicode.length = len - 5;
    }
    q += 4 + len;
  }
}

// Names that neither UTF-8 nor the set code page decoded are decoded again with the code
// page detected over all of them.
void DecodeDetectedNames(std::vector<ZipReaderEntry>& entries, const std::vector<PendingName>& pending) {
  if (pending.empty()) return;
  const int32_t chosen = DetectCodePage(pending);
  for (const PendingName& name : pending) {
    ZipReaderEntry& e = entries[name.position];
    e.name = DecodeWithCodePage(name.bytes.data(), name.bytes.size(), chosen);
    e.isDirectory = EndsWithSeparator(e.name);
  }
}

}  // namespace

// A path whose extension names a split set (a ".z01" beside it, or digits only) is read
// through its volumes.
void ZipReader::OpenSplitSet(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return;
  if (PathExists(path.substr(0, dot) + L".z01")) split = volumes.Open(path);
  const std::wstring ext = path.substr(dot);
  bool numeric = ext.size() > 2;
  for (size_t i = 1; i < ext.size() && numeric; ++i) numeric = ext[i] >= L'0' && ext[i] <= L'9';
  if (!split && numeric) split = volumes.Open(path);
}

// The end record, searched backwards through the last 64 KiB + 22 bytes.
bool ZipReader::ReadEndRecord(uint64_t total, DirectoryPlace& place, uint64_t& endRecordAt) {
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(total, kMaxTail));
  const uint64_t tailStart = total - tailSize;
  std::vector<unsigned char> tail(tailSize, 0);
  size_t got = 0;
  if (!ReadStream(tailStart, tail.data(), tailSize, &got)) return Fail(ZipReadProblem::TailUnreadable);

  size_t endPos = SIZE_MAX;
  for (size_t p = tailSize - kEndRecordSize + 1; p-- > 0;) {
    if (Sig(&tail[p], 5, 6)) {
      endPos = p;
      break;
    }
  }
  if (endPos == SIZE_MAX) return Fail(ZipReadProblem::NoEndRecord);

  const unsigned char* end = &tail[endPos];
  place.startDisk = U16(end + 6);
  place.count = U16(end + 10);
  place.size = U32(end + 12);
  place.offset = U32(end + 16);
  endRecordAt = tailStart + endPos;
  return true;
}

// The ZIP64 end record, found through its locator just before the end record; the place
// stays as the end record gave it when either is missing.
void ZipReader::ReadZip64EndRecord(uint64_t endRecordAt, DirectoryPlace& place) const {
  unsigned char loc[kLocatorSize] = {};
  size_t n = 0;
  if (!ReadStream(endRecordAt - kLocatorSize, loc, kLocatorSize, &n) || n != kLocatorSize || !Sig(loc, 6, 7)) return;
  uint64_t at = U64(loc + 8);
  if (split) {
    if (const auto* part = volumes.PartNumber(U32(loc + 4))) at += part->start;
  }
  unsigned char rec[kZip64EndSize] = {};
  if (!ReadStream(at, rec, kZip64EndSize, &n) || n != kZip64EndSize || !Sig(rec, 6, 6)) return;
  place.startDisk = U32(rec + 20);
  place.count = U64(rec + 32);
  place.size = U64(rec + 40);
  place.offset = U64(rec + 48);
}

// The central directory, read whole. The recorded size and count are not trusted: a
// directory cannot be larger than the bytes after its offset, nor hold more records than
// fit in it.
bool ZipReader::ReadDirectory(uint64_t total, DirectoryPlace& place, std::unique_ptr<unsigned char[]>& dir,
                              size_t& size) {
  if (place.offset >= total) return Fail(ZipReadProblem::DirectoryBeyondFile);
  place.size = std::min<uint64_t>(place.size, total - place.offset);
  if (place.size < kZipCentralRecordSize) return Fail(ZipReadProblem::NoEntries);
  if (place.size > SIZE_MAX / 2) return Fail(ZipReadProblem::DirectoryUnreadable);
  place.count = std::min<uint64_t>(place.count, place.size / kZipCentralRecordSize);

  size = static_cast<size_t>(place.size);
  dir.reset(new unsigned char[size]);
  size_t got = 0;
  if (!ReadStream(place.offset, dir.get(), size, &got)) return Fail(ZipReadProblem::DirectoryUnreadable);
  if (got < size) std::memset(dir.get() + got, 0, size - got);  // a short read leaves zeros
  return true;
}

// One entry per central-directory record, up to the first record that is cut or lacks
// its signature.
void ZipReader::ReadEntries(const unsigned char* d, size_t size, uint64_t count) {
  const bool utf8Archive = IsUtf8Archive(d, size);
  entries.reserve(static_cast<size_t>(count));
  std::vector<PendingName> pending;
  for (size_t p = 0; p + kZipCentralRecordSize <= size && Sig(d + p, 1, 2);) {
    const unsigned char* r = d + p;
    const size_t n = U16(r + 28), m = U16(r + 30), k = U16(r + 32);
    if (p + kZipCentralRecordSize + n > size) break;
    ZipReaderEntry e = CentralRecordFields(r);
    const char* nameBytes = reinterpret_cast<const char*>(r + kZipCentralRecordSize);
    UnicodePath unicode;
    if (p + kZipCentralRecordSize + n + m <= size) ProcessExtra(r + kZipCentralRecordSize + n, m, e, unicode);

    bool needsDetection = false;
    if (unicode.length > 0) {
      e.name = NormalizeNfc(DecodeUtf8Loose(reinterpret_cast<const char*>(unicode.bytes), unicode.length));
    } else {
      e.name = DecodeZipName(nameBytes, n, utf8Archive, codePage, &needsDetection);
      if (needsDetection) pending.push_back(PendingName{std::string(nameBytes, n), entries.size()});
    }
    e.isDirectory = EndsWithSeparator(e.name);
    entries.push_back(std::move(e));
    p += kZipCentralRecordSize + n + m + k;
  }
  DecodeDetectedNames(entries, pending);
}

bool ZipReader::Open(const std::wstring& path) {
  entries.clear();
  source.Close();
  volumes.Close();
  split = false;
  problem = ZipReadProblem::None;

  if (!source.Open(path)) return Fail(ZipReadProblem::CannotOpen);
  OpenSplitSet(path);
  const uint64_t total = split ? volumes.totalSize : source.size;
  if (total < kEndRecordSize) return Fail(ZipReadProblem::TooSmall);

  DirectoryPlace place;
  uint64_t endRecordAt = 0;
  if (!ReadEndRecord(total, place, endRecordAt)) return false;
  if (NeedsZip64(place.count, place.size, place.offset) && endRecordAt >= kLocatorSize)
    ReadZip64EndRecord(endRecordAt, place);
  if (split) {
    if (const auto* part = volumes.PartNumber(place.startDisk)) place.offset += part->start;
  }

  std::unique_ptr<unsigned char[]> dir;
  size_t size = 0;
  if (!ReadDirectory(total, place, dir, size)) return false;
  ReadEntries(dir.get(), size, place.count);
  if (entries.empty()) return Fail(ZipReadProblem::NoEntries);
  return true;
}

}  // namespace VrellZip
