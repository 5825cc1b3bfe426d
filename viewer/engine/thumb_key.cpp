// Keys of the thumbnail disk cache: two 64-bit byte folds over the normalised path (as its
// UTF-16 code units, low byte first), the last-write time and the size; the AVIF and
// colour-target extensions; and the file path a key names.
#include <sys/stat.h>

#include <cstdio>

#include "core/base/archive_path.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "core/base/extensions.h"

namespace engine {

using vrellcore::LowerExtension;

namespace {

constexpr uint64_t kFoldFSeed = 0xcbf29ce484222325ull;
constexpr uint64_t kFoldFPrime = 0x100000001b3ull;
constexpr uint64_t kFoldMSeed = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kFoldMPrime = 0xff51afd7ed558ccdull;

struct Folds {
  uint64_t f = kFoldFSeed;
  uint64_t m = kFoldMSeed;
  void Byte(uint8_t b) {
    f = (f ^ b) * kFoldFPrime;
    m = (m ^ b) * kFoldMPrime;
  }
  void Word(uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  // The path with every "/" made "\", as UTF-16 code units, each low byte first. Case is
  // kept: two files whose names differ only in case are two sources.
  void Path(const std::wstring& path) {
    std::wstring norm = path;
    for (wchar_t& c : norm)
      if (c == L'/') c = L'\\';
    for (char16_t u : plat::WideToUtf16(norm)) {
      Byte(static_cast<uint8_t>(u & 0xFF));
      Byte(static_cast<uint8_t>(u >> 8));
    }
  }
};

// The last-write time (FILETIME) and size of a file, by stat; false when it cannot be read.
bool ReadAttributes(const std::wstring& path, uint64_t* lastWrite, uint64_t* size) {
  struct stat st {};
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0) return false;
  *lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kEpochDelta = 11644473600ll;  // 1601-01-01 to 1970-01-01
  const int64_t ticks = (seconds + kEpochDelta) * 10000000ll + nanoseconds / 100;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

ThumbKey ThumbKeyForFile(const std::wstring& path, uint64_t lastWriteTime, uint64_t size) {
  Folds h;
  h.Path(path);
  h.Word(lastWriteTime);
  h.Word(size);
  return ThumbKey{h.f, h.m};
}

ThumbKey ThumbKeyForArchiveEntry(const std::wstring& archivePath, uint64_t lastWriteTime, uint64_t size,
                                 const std::wstring& innerPath) {
  Folds h;
  h.Path(archivePath);
  h.Word(lastWriteTime);
  h.Word(size);
  h.Path(innerPath);
  return ThumbKey{h.f * 0x9ffaac085635bc91ull, h.m * 0x28f8e8e64a1a7e91ull};
}

ThumbKey ThumbKeyForPath(const std::wstring& path) {
  uint64_t t = 0, n = 0;
  if (path.size() > 1 && archivepath::HasSeparator(path)) {
    std::wstring archive, inner;
    if (archivepath::SplitEntryPath(path, &archive, &inner) && !archive.empty() && !inner.empty()) {
      if (!ReadAttributes(archive, &t, &n)) return ThumbKey{};
      return ThumbKeyForArchiveEntry(archive, t, n, inner);
    }
  }
  if (!ReadAttributes(path, &t, &n)) return ThumbKey{};
  return ThumbKeyForFile(path, t, n);
}

ThumbKey AdjustThumbKeyForAvif(ThumbKey key, const std::wstring& path) {
  if (key.IsZero()) return key;
  const std::wstring ext = LowerExtension(path);
  if (ext != L"avif" && ext != L"avifs") return key;
  key.lo = (key.lo ^ 0x6176696600000001ull) * 0x100000001b3ull;
  key.hi = (key.hi ^ 0x4156494600000001ull) * 0x9e3779b97f4a7c15ull;
  return key;
}

ThumbKey ThumbKey::WithNamespace(uint64_t word) const {
  if (word == 0 || IsZero()) return *this;
  ThumbKey k = *this;
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = static_cast<uint8_t>(word >> (8 * i));
    k.lo = (k.lo ^ b) * kFoldFPrime;
    k.hi = (k.hi ^ b) * kFoldMPrime;
  }
  return k;
}

std::wstring ThumbKey::DiskPath() const {
  const std::wstring& folder = ThumbDiskFolder();
  if (folder.empty()) return std::wstring();
  char name[40];
  std::snprintf(name, sizeof name, "/%02x/%016llx.jpg", static_cast<unsigned>(lo >> 56),
                static_cast<unsigned long long>(lo));
  return folder + plat::Utf8ToWide(name);
}

}  // namespace engine
