#include "archive/readers/egg_volume_set.h"

#include <algorithm>
#include <cwctype>

namespace VrellZip {

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool EggVolumeSet::IsVolumePath(const std::wstring& path, size_t* volAt, size_t* eggAt) {
  if (path.size() < 4) return false;
  std::wstring lower = path;
  for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  const size_t vol = lower.rfind(L".vol");
  if (vol == std::wstring::npos) return false;
  const size_t egg = lower.find(L".egg", vol + 4);
  if (egg == std::wstring::npos || egg == vol + 4) return false;
  for (size_t i = vol + 4; i < egg; ++i) {
    if (!std::iswdigit(lower[i])) return false;
  }
  if (volAt) *volAt = vol;
  if (eggAt) *eggAt = egg;
  return true;
}

uint64_t EggVolumeSet::HeaderSkip(const uint8_t* head, size_t n) {
  if (n < 14 || U32(head) != 0x41474745u) return 0;
  uint64_t skip = 14;
  if (n < 18) return skip;
  for (;;) {
    const uint32_t sig = U32(head + skip);
    if (sig == 0x08E28222u) return skip + 4;
    if (sig != 0x24F5A262u && sig != 0xFFFF0000u) return skip;
    if (skip + 7 > n) return skip;
    skip += 7 + (static_cast<uint32_t>(head[skip + 5]) | (static_cast<uint32_t>(head[skip + 6]) << 8));
    if (skip + 4 > n) return skip;
  }
}

bool EggVolumeSet::Append(ReadOnlyFile&& file, const std::wstring& path, bool later) {
  EggVolume v;
  v.path = path;
  v.fileSize = file.Size();
  if (later) {
    uint8_t head[64];
    size_t got = 0;
    if (!file.ReadAt(0, head, sizeof head, &got)) got = 0;
    // A skip past the file's end (a record size pointing beyond it) leaves no data.
    v.headerSkip = std::min<uint64_t>(HeaderSkip(head, got), v.fileSize);
  }
  v.dataLength = v.fileSize - v.headerSkip;
  v.logicalStart = total_;
  v.file = std::move(file);
  total_ += v.dataLength;
  volumes_.push_back(std::move(v));
  return true;
}

bool EggVolumeSet::Open(const std::wstring& path) {
  Close();
  size_t vol = 0, egg = 0;
  if (IsVolumePath(path, &vol, &egg)) {
    // The set always starts at volume 1. The markers keep the given path's spelling
    // (file names tell case apart here).
    const std::wstring base = path.substr(0, vol);
    const std::wstring volMark = path.substr(vol, 4), eggMark = path.substr(egg, 4);
    for (unsigned i = 1; i < 10000; ++i) {
      ReadOnlyFile f;
      const std::wstring name = base + volMark + std::to_wstring(i) + eggMark;
      if (!f.Open(name)) break;
      Append(std::move(f), name, i > 1);
    }
  }
  if (volumes_.empty()) {
    ReadOnlyFile f;
    if (!f.Open(path)) return false;
    Append(std::move(f), path, false);
  }
  position = 0;
  return true;
}

void EggVolumeSet::Close() {
  volumes_.clear();
  total_ = 0;
  position = 0;
}

bool EggVolumeSet::Read(void* buffer, uint32_t length, uint32_t& got) {
  got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (got < length) {
    // The volume whose range holds the position.
    auto it = std::upper_bound(volumes_.begin(), volumes_.end(), position,
                               [](uint64_t p, const EggVolume& v) { return p < v.logicalStart; });
    if (it == volumes_.begin()) return false;
    --it;
    while (it != volumes_.end() && position >= it->logicalStart + it->dataLength) ++it;  // empty volumes
    if (it == volumes_.end() || position < it->logicalStart) return false;
    const uint64_t within = position - it->logicalStart;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - got, it->dataLength - within));
    size_t n = 0;
    if (!it->file.ReadAt(it->headerSkip + within, out + got, want, &n) || n == 0) return false;
    got += static_cast<uint32_t>(n);
    position += n;
  }
  return true;
}

}  // namespace VrellZip
