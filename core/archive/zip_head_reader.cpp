#include "core/archive/zip_head_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/fnv1a.h"

namespace vrellarc::detail {
namespace {

constexpr std::uint64_t kTailBytes = 65685;

std::uint64_t Le(const std::uint8_t* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

bool Sig(const std::uint8_t* p, std::uint8_t a, std::uint8_t b) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

}  // namespace

std::uint64_t ZipHeadReader::HashStoredName(const std::uint8_t* name, std::size_t length) {
  std::uint64_t h = kHashStart;
  for (std::size_t i = 0; i < length; ++i) {
    h = vrellcore::Fnv1aStep(h, name[i] == '/' ? '\\' : name[i]);
  }
  return h;
}

std::unique_ptr<ZipHeadReader> ZipHeadReader::Create(const std::wstring& path) {
  std::unique_ptr<ZipHeadReader> r(new ZipHeadReader());
  if (!r->file_.Open(path)) return nullptr;
  try {
    if (!r->ReadCentralDirectory()) return nullptr;
  } catch (...) {
    return nullptr;
  }
  return r;
}

bool ZipHeadReader::ReadAt(std::uint64_t offset, void* dst, std::uint64_t len) const {
  if (len == 0) return true;
  if (offset > fileSize_ || len > fileSize_ - offset) return false;
  return file_.ReadAt(offset, dst, len);
}

bool ZipHeadReader::ReadCentralDirectory() {
  fileSize_ = file_.Size();
  if (fileSize_ < 22) return false;
  const std::uint64_t tailLen = std::min(fileSize_, kTailBytes);
  const std::uint64_t tailStart = fileSize_ - tailLen;
  std::vector<std::uint8_t> tail(static_cast<size_t>(tailLen));
  if (!ReadAt(tailStart, tail.data(), tailLen)) return false;

  std::int64_t eocd = -1;
  for (std::int64_t i = static_cast<std::int64_t>(tailLen) - 22; i >= 0; --i) {
    const std::uint8_t* p = tail.data() + i;
    if (!Sig(p, 5, 6)) continue;
    const std::uint64_t commentLen = Le(p + 20, 2);
    if (static_cast<std::uint64_t>(i) + 22 + commentLen == tailLen) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return false;
  const std::uint8_t* e = tail.data() + eocd;
  const std::uint64_t diskNumber = Le(e + 4, 2), dirDisk = Le(e + 6, 2);
  if (!((diskNumber == 0 && dirDisk == 0) || diskNumber == 0xFFFF || dirDisk == 0xFFFF)) return false;
  std::uint64_t total = Le(e + 10, 2);
  std::uint64_t dirSize = Le(e + 12, 4);
  std::uint64_t dirOffset = Le(e + 16, 4);
  const std::uint64_t eocdPos = tailStart + static_cast<std::uint64_t>(eocd);
  if (total == 0xFFFF || dirSize == 0xFFFFFFFFull || dirOffset == 0xFFFFFFFFull) {
    if (eocdPos < 20) return false;
    std::uint8_t loc[20];
    if (!ReadAt(eocdPos - 20, loc, 20) || !Sig(loc, 6, 7)) return false;
    if (Le(loc + 16, 4) != 1) return false;
    std::uint8_t z64[56];
    if (!ReadAt(Le(loc + 8, 8), z64, 56) || !Sig(z64, 6, 6)) return false;
    total = Le(z64 + 32, 8);
    dirSize = Le(z64 + 40, 8);
    dirOffset = Le(z64 + 48, 8);
  }
  if (dirSize < 1 || dirSize > kMaxDirectoryBytes || total < 1 || total > kMaxEntries) return false;
  if (dirOffset > fileSize_ || dirSize > fileSize_ - dirOffset) return false;

  std::vector<std::uint8_t> dir(static_cast<size_t>(dirSize));
  if (!ReadAt(dirOffset, dir.data(), dirSize)) return false;
  entries_.clear();
  entries_.reserve(static_cast<size_t>(total));
  std::uint64_t pos = 0;
  while (dirSize - pos >= 46) {
    const std::uint8_t* h = dir.data() + pos;
    if (!Sig(h, 1, 2)) return false;
    const std::uint64_t nameLen = Le(h + 28, 2), extraLen = Le(h + 30, 2), commentLen = Le(h + 32, 2);
    if (46 + nameLen + extraLen + commentLen > dirSize - pos) return false;
    Record rec;
    const std::uint64_t flags = Le(h + 8, 2);
    rec.method = static_cast<std::uint16_t>(Le(h + 10, 2));
    rec.compressedSize = Le(h + 20, 4);
    rec.uncompressedSize = Le(h + 24, 4);
    std::uint64_t diskStart = Le(h + 34, 2);
    rec.localHeaderOffset = Le(h + 42, 4);
    rec.encrypted = (flags & 0x41) != 0;
    const std::uint8_t* name = h + 46;
    rec.nameHash = HashStoredName(name, static_cast<size_t>(nameLen));
    rec.ascii = std::none_of(name, name + nameLen, [](std::uint8_t c) { return c >= 0x80; });
    const bool needU = rec.uncompressedSize == 0xFFFFFFFFull, needC = rec.compressedSize == 0xFFFFFFFFull,
               needO = rec.localHeaderOffset == 0xFFFFFFFFull, needD = diskStart == 0xFFFF;
    if (needU || needC || needO || needD) {
      const std::uint64_t need = 8ull * (needU + needC + needO) + (needD ? 4 : 0);
      const std::uint8_t* x = name + nameLen;
      std::uint64_t xpos = 0;
      bool found = false;
      while (extraLen - xpos >= 4) {
        const std::uint64_t id = Le(x + xpos, 2), size = Le(x + xpos + 2, 2);
        if (size > extraLen - xpos - 4) break;
        if (id == 1 && size >= need) {
          const std::uint8_t* v = x + xpos + 4;
          if (needU) rec.uncompressedSize = Le(v, 8), v += 8;
          if (needC) rec.compressedSize = Le(v, 8), v += 8;
          if (needO) rec.localHeaderOffset = Le(v, 8), v += 8;
          if (needD) diskStart = Le(v, 4);
          found = true;
          break;
        }
        xpos += 4 + size;
      }
      if (!found) return false;
    }
    if (diskStart != 0) return false;
    entries_.push_back(rec);
    pos += 46 + nameLen + extraLen + commentLen;
    if (entries_.size() == total) return true;
  }
  return false;
}

ArchiveResult ZipHeadReader::ReadHead(std::uint32_t entryIndex, std::uint64_t expectedSize,
                                      const std::wstring& innerPath, std::size_t maxBytes, Buffer& out) const {
  if (entryIndex >= entries_.size()) return ArchiveResult::NotApplicable;
  const Record& rec = entries_[entryIndex];
  if (rec.uncompressedSize != expectedSize) return ArchiveResult::NotApplicable;
  if (rec.ascii) {
    std::uint64_t h = kHashStart;
    bool allAscii = true;
    for (wchar_t w : innerPath) {
      if (static_cast<std::uint32_t>(w) >= 0x80) allAscii = false;
      std::uint8_t c = static_cast<std::uint8_t>(w & 0xFF);
      if (c == '/') c = '\\';
      h = vrellcore::Fnv1aStep(h, c);
    }
    if (allAscii && h != rec.nameHash) return ArchiveResult::NotApplicable;
  }
  if (rec.encrypted) return ArchiveResult::NotApplicable;
  if ((rec.method != 0 && rec.method != 8) || rec.uncompressedSize == 0 || rec.compressedSize == 0) {
    return ArchiveResult::NotApplicable;
  }
  std::uint8_t local[30];
  if (!ReadAt(rec.localHeaderOffset, local, 30)) return ArchiveResult::IoError;
  if (!Sig(local, 3, 4)) return ArchiveResult::Failed;
  const std::uint64_t dataStart = rec.localHeaderOffset + 30 + Le(local + 26, 2) + Le(local + 28, 2);
  if (dataStart >= fileSize_) return ArchiveResult::Failed;
  std::uint64_t want = std::min<std::uint64_t>(rec.uncompressedSize, maxBytes);
  if (want == 0) return ArchiveResult::NotApplicable;

  if (rec.method == 0) {
    want = std::min(want, rec.compressedSize);
    void* block = std::malloc(static_cast<size_t>(want));
    if (!block) return ArchiveResult::IoError;
    Buffer buf = Buffer::Adopt(block, want);
    if (!ReadAt(dataStart, buf.data.get(), want)) return ArchiveResult::IoError;
    out = std::move(buf);
    return ArchiveResult::Ok;
  }

  void* block = std::malloc(static_cast<size_t>(want));
  if (!block) return ArchiveResult::IoError;
  Buffer buf = Buffer::Adopt(block, 0);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) return ArchiveResult::IoError;
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&zs};
  zs.next_out = buf.data.get();
  zs.avail_out = static_cast<uInt>(want);
  std::vector<std::uint8_t> in;
  std::uint64_t fed = 0;
  bool first = true;
  for (;;) {
    if (zs.avail_in == 0 && fed < rec.compressedSize) {
      const std::uint64_t chunk =
          std::min<std::uint64_t>(rec.compressedSize - fed, first ? want + 32768 : 65536);
      first = false;
      in.resize(static_cast<size_t>(chunk));
      if (!ReadAt(dataStart + fed, in.data(), chunk)) return ArchiveResult::IoError;
      fed += chunk;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(chunk);
    }
    const int r = inflate(&zs, Z_NO_FLUSH);
    if (zs.avail_out == 0 || r == Z_STREAM_END) break;
    if (r == Z_BUF_ERROR) {
      if (zs.avail_in == 0 && fed >= rec.compressedSize) break;
      continue;
    }
    if (r != Z_OK) return ArchiveResult::Failed;
    if (zs.avail_in == 0 && fed >= rec.compressedSize) break;
  }
  const std::uint64_t produced = want - zs.avail_out;
  if (produced == 0) return ArchiveResult::Failed;
  buf.size = produced;
  out = std::move(buf);
  return ArchiveResult::Ok;
}

}  // namespace vrellarc::detail
