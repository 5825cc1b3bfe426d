#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

namespace {

// The largest file an edit loads, as the decoders' whole-file read.
constexpr std::uint64_t kMaxEditFile = 2147483648ull;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the whole regular file and keeps what the reading descriptor's fstat said of it.
bool ReadWhole(const std::wstring& path, Bytes& out, FileIdentity& identity) {
  Descriptor f;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &f.fd, &st) != plat::ReadOpen::Ok) return false;
  if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kMaxEditFile) return false;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  try {
    out.resize(size);
  } catch (...) {
    return false;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(f.fd, out.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

}  // namespace

bool LocateMetadata(const std::uint8_t* data, std::size_t size, MetadataLocation& loc, bool inflateCompressedXmp,
                    std::vector<Bytes>* inflatedXmp, bool& magicKnown) {
  magicKnown = true;
  if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8) return WalkJpeg(data, size, loc);
  if (size >= 12 && data[0] == 0x89 && data[1] == 0x50) return WalkPng(data, size, loc, inflateCompressedXmp, inflatedXmp);
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
    return WalkWebP(data, size, loc);
  if (size >= 8 && (std::memcmp(data, "II\x2A\0", 4) == 0 || std::memcmp(data, "MM\0\x2A", 4) == 0)) {
    loc.kind = ContainerKind::Tiff;
    loc.hasExif = true;
    loc.tiffOffset = 0;
    loc.tiffLength = size;
    return true;
  }
  if (size >= 16 && std::memcmp(data + 4, "ftyp", 4) == 0) return WalkHeif(data, size, loc);
  magicKnown = false;
  return false;
}

int LocateLoaded(EditSource& src, const char** why) {
  const std::uint8_t* data = src.bytes.data();
  const std::size_t size = src.bytes.size();
  bool magicKnown = true;
  if (!LocateMetadata(data, size, src.location, true, &src.inflatedXmp, magicKnown)) {
    *why = magicKnown ? "container-walk-failed" : "unknown-magic";
    return magicKnown ? 3 : 2;
  }
  MetadataLocation& loc = src.location;
  if (!loc.hasExif) return 0;
  if (!ParseTiff(data + loc.tiffOffset, loc.tiffLength, src.tiff, false)) {
    *why = "tiff-parse-failed";
    return 3;
  }
  if (loc.kind == ContainerKind::Tiff) {
    if (const IfdEntry* e = FindEntry(src.tiff.ifd0, 700)) {
      if (!e->inlineValue && e->valid && e->count != 0 && (e->type == kByte || e->type == kAscii || e->type == kUndefined))
        loc.xmpPieces.push_back({loc.tiffOffset + e->valuePos, e->count});
    }
  }
  return 0;
}

int LoadForEdit(const std::wstring& path, EditSource& src, const char** why) {
  if (path.find(L"::") != std::wstring::npos) {
    *why = "virtual-path";
    return 2;
  }
  if (!ReadWhole(path, src.bytes, src.identity) || src.bytes.size() < 12) {
    *why = "read-failed";
    return 5;
  }
  return LocateLoaded(src, why);
}

}  // namespace metadata
