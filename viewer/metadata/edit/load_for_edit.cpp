#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

// Grows `out` to `want` bytes (at most `size`) from the descriptor's current offset, which is
// where `out` ends.
bool ReadUpTo(int fd, Bytes& out, std::size_t want) {
  std::size_t got = out.size();
  if (want <= got) return true;
  try {
    out.resize(want);
  } catch (...) {
    return false;
  }
  while (got < want) {
    const ssize_t n = ::read(fd, out.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.resize(got);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Where a JPEG's scan starts, read as far as needed: the end of its SOS marker, reached through
// the segments as the walker goes. 0 when they do not lead there (the whole file is then read
// and the walker says why).
std::size_t JpegHeadEnd(int fd, Bytes& out, std::size_t size) {
  constexpr std::size_t kStep = 65536;
  auto have = [&](std::size_t n) {
    return n <= out.size() || (n <= size && ReadUpTo(fd, out, std::min(size, std::max(n, out.size() + kStep))));
  };
  if (!have(4) || out[0] != 0xFF || out[1] != 0xD8) return 0;
  std::size_t pos = 2;
  for (;;) {
    have(pos + 4);  // a short file ends the walk below
    std::uint8_t marker = 0;
    std::uint32_t len = 0;
    const JpegStep step = StepJpeg(out.data(), out.size(), pos, marker, len);
    if (step == JpegStep::Fill || step == JpegStep::Bare) {
      pos += step == JpegStep::Fill ? 1 : 2;
      continue;
    }
    if (step == JpegStep::Scan) return pos + 2;
    if (step != JpegStep::Segment || len < 2) return 0;
    pos += 2 + len;
  }
}

// Reads the regular file (a JPEG up to its scan, keeping the descriptor open for the rest) and
// keeps what the reading descriptor's fstat said of it.
bool ReadForEdit(const std::wstring& path, EditSource& src) {
  Descriptor f;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &f.fd, &st) != plat::ReadOpen::Ok) return false;
  if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kMaxEditFile) return false;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  Bytes& out = src.bytes;
  out.clear();
  const std::size_t head = JpegHeadEnd(f.fd, out, size);
  if (head >= 12 && head < size) {
    out.resize(head);
    src.fileSize = size;
    src.file = std::make_shared<const SourceFile>(f.fd);
    f.fd = -1;
  } else if (!ReadUpTo(f.fd, out, size)) {
    return false;
  }
  FileIdentity& identity = src.identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  identity.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  identity.links = static_cast<std::uint64_t>(st.st_nlink);
  return true;
}

}  // namespace

SourceFile::~SourceFile() {
  if (fd >= 0) ::close(fd);
}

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
  if (!ReadForEdit(path, src) || src.bytes.size() < 12) {
    *why = "read-failed";
    return 5;
  }
  return LocateLoaded(src, why);
}

}  // namespace metadata
