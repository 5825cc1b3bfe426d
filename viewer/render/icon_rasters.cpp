/*
 * Turns a map of decoded icon rasters into one checksummed block of bytes and back, and keeps that
 * map behind a store that reads its file lazily. The block holds magic, stamp and count, then per
 * raster the key length, key, source hash, sides and pixels, and last an FNV sum of everything
 * before it. Parsing accepts the block as a whole or leaves the map empty. In the store, SetFile
 * comes first, the first Find or Put reads the file, and Save writes only after a Put.
 */
#include "viewer/render/icon_rasters.h"

#include <sys/stat.h>

#include <cstring>

#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/folders/folders.h"
#include "platform/fs/read_open.h"
#include "platform/fs/safe_file.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"

namespace render {

namespace {

constexpr char kMagic[8] = {'P', 'L', 'V', 'I', 'C', 'R', '0', '1'};
constexpr std::uint32_t kMaxKeyBytes = 256;
// Bounds one raster to 1024 x 1024 x 4 bytes, 4 MiB, so a pixel size computed from checked sides
// cannot overflow.
constexpr std::uint32_t kMaxSide = 1024;
constexpr std::uint32_t kMaxEntries = 4096;
constexpr std::size_t kMaxFileBytes = 32u << 20;

std::uint64_t Fnv(const std::uint8_t* data, std::size_t size, std::uint64_t h = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Writes the value's own bytes in the machine's byte order. Reader::Take copies them back the same
// way, so both sides must use the same fixed-width type for a field.
template <typename T>
void Append(std::vector<std::uint8_t>& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

// A cursor over bytes[at, end). It keeps at <= end, so the subtraction in the bounds checks cannot
// wrap, as at + n could for a huge n. The vector is only referenced and must outlive the reader.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  std::size_t end = 0;

  template <typename T>
  bool Take(T& v) {
    if (end - at < sizeof(T)) return false;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
  }
  // Hands out a pointer into the vector without copying; a failed take moves nothing.
  bool TakeBytes(std::size_t n, const std::uint8_t*& p) {
    if (end - at < n) return false;
    p = bytes.data() + at;
    at += n;
    return true;
  }
};

}  // namespace

std::uint64_t HashIconSource(const std::uint8_t* data, std::size_t size) { return Fnv(data, size); }

std::uint64_t ProgramRasterStamp() {
  struct stat st{};
  if (stat(plat::StartExecutable().c_str(), &st) != 0) return 0;
  // Three 64-bit fields leave no padding, so the 24 hashed bytes depend on the values alone.
  const std::uint64_t parts[3] = {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
  return Fnv(reinterpret_cast<const std::uint8_t*>(parts), sizeof parts);
}

std::wstring IconRasterFilePath() { return plat::CacheDir() + L"/icon-rasters.bin"; }

bool IconRasterFileHasStamp(const std::wstring& path, std::uint64_t stamp) {
  std::vector<std::uint8_t> head;
  constexpr std::size_t kHead = sizeof kMagic + sizeof(std::uint64_t);
  // A file shorter than the 16 bytes of magic and stamp counts as not matching.
  if (!plat::ReadRegularFileHead(plat::PathToOs(path), kHead, head) || head.size() < kHead) return false;
  std::uint64_t fileStamp = 0;
  std::memcpy(&fileStamp, head.data() + sizeof kMagic, sizeof fileStamp);
  return std::memcmp(head.data(), kMagic, sizeof kMagic) == 0 && fileStamp == stamp;
}

bool ParseIconRasters(const std::vector<std::uint8_t>& bytes, std::uint64_t stamp, IconRasterMap& out) {
  out.clear();
  constexpr std::size_t kHead = sizeof kMagic + sizeof(std::uint64_t) + sizeof(std::uint32_t);
  // The smallest accepted block has no rasters: 20 bytes of header and 8 of checksum.
  if (bytes.size() < kHead + sizeof(std::uint64_t) || bytes.size() > kMaxFileBytes) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::size_t body = bytes.size() - sizeof(std::uint64_t);
  std::uint64_t sum = 0;
  std::memcpy(&sum, bytes.data() + body, sizeof sum);
  // The sum is checked before any length in the body is used. The reader below then ends at
  // `body`, so the checksum itself cannot be taken for raster data.
  if (Fnv(bytes.data(), body) != sum) return false;
  Reader r{bytes, sizeof kMagic, body};
  std::uint64_t fileStamp = 0;
  std::uint32_t count = 0;
  if (!r.Take(fileStamp) || fileStamp != stamp || !r.Take(count) || count > kMaxEntries) return false;
  IconRasterMap found;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t keyBytes = 0;
    const std::uint8_t* key = nullptr;
    IconRaster raster;
    if (!r.Take(keyBytes) || keyBytes == 0 || keyBytes > kMaxKeyBytes || !r.TakeBytes(keyBytes, key)) return false;
    if (!r.Take(raster.sourceHash) || !r.Take(raster.width) || !r.Take(raster.height)) return false;
    if (raster.width == 0 || raster.height == 0 || raster.width > kMaxSide || raster.height > kMaxSide) return false;
    const std::uint8_t* pixels = nullptr;
    const std::size_t n = static_cast<std::size_t>(raster.width) * raster.height * 4;
    if (!r.TakeBytes(n, pixels)) return false;
    raster.pixels.assign(pixels, pixels + n);
    // A repeated key keeps its last raster.
    found[std::string(reinterpret_cast<const char*>(key), keyBytes)] = std::move(raster);
  }
  // Bytes left over after the counted rasters reject the block too. Only now does `out` receive
  // anything.
  if (r.at != body) return false;
  out = std::move(found);
  return true;
}

std::vector<std::uint8_t> SerializeIconRasters(const IconRasterMap& rasters, std::uint64_t stamp) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  Append(out, stamp);
  std::uint32_t count = 0;
  // The count stands before the rasters, so they are counted first. This test must stay the exact
  // opposite of the skip in the loop below, or the parser would reject the whole file.
  for (const auto& [key, raster] : rasters)
    if (!key.empty() && key.size() <= kMaxKeyBytes && raster.width && raster.height && raster.width <= kMaxSide &&
        raster.height <= kMaxSide && raster.pixels.size() == std::size_t(raster.width) * raster.height * 4)
      ++count;
  Append(out, count);
  for (const auto& [key, raster] : rasters) {
    if (key.empty() || key.size() > kMaxKeyBytes || !raster.width || !raster.height || raster.width > kMaxSide ||
        raster.height > kMaxSide || raster.pixels.size() != std::size_t(raster.width) * raster.height * 4)
      continue;
    Append(out, static_cast<std::uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    Append(out, raster.sourceHash);
    Append(out, raster.width);
    Append(out, raster.height);
    out.insert(out.end(), raster.pixels.begin(), raster.pixels.end());
  }
  Append(out, Fnv(out.data(), out.size()));
  return out;
}

void IconRasterStore::SetFile(const std::wstring& path, std::uint64_t stamp) {
  path_ = path;
  stamp_ = stamp;
  loaded_ = false;
  changed_ = false;
  rasters_.clear();
}

void IconRasterStore::Load() {
  // Set before reading, so that a missing or rejected file is not read again at every lookup.
  loaded_ = true;
  std::vector<std::uint8_t> bytes;
  if (!vrellcore::ReadWholeFile(path_, bytes, nullptr, nullptr)) return;
  if (!ParseIconRasters(bytes, stamp_, rasters_))
    perf::Log("startup", "icon rasters set aside (%zu bytes, other build or damaged)", bytes.size());
}

const IconRaster* IconRasterStore::Find(const std::string& key, std::uint64_t sourceHash) {
  if (path_.empty()) return nullptr;
  if (!loaded_) Load();
  auto it = rasters_.find(key);
  // The pointer leads into the map: a Put of the same key overwrites its raster and SetFile
  // destroys it.
  return it != rasters_.end() && it->second.sourceHash == sourceHash ? &it->second : nullptr;
}

void IconRasterStore::Put(const std::string& key, IconRaster raster) {
  if (path_.empty()) return;
  // Loading comes first because parsing clears the map; a later load would wipe the raster added
  // here.
  if (!loaded_) Load();
  rasters_[key] = std::move(raster);
  changed_ = true;
}

bool IconRasterStore::Save() {
  if (path_.empty() || !changed_) return true;
  const size_t slash = path_.rfind(L'/');
  if (slash != std::wstring::npos && slash > 0) plat::CreateFolders(path_.substr(0, slash));
  const std::vector<std::uint8_t> bytes = SerializeIconRasters(rasters_, stamp_);
  int error = 0;
  // On failure changed_ stays set, so the next Save tries again.
  if (!plat::ReplaceFileContents(path_, bytes.data(), bytes.size(), &error)) {
    perf::Log("startup", "icon rasters not saved errno=%d", error);
    return false;
  }
  changed_ = false;
  return true;
}

}  // namespace render
