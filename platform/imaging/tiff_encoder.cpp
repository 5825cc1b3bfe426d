// TIFF through libtiff: RGB or RGBA (unassociated alpha), Deflate at a level from the
// quality, the profile in tag 34675, XMP in tag 700 and IPTC in tag 33723. The EXIF and GPS
// directories are appended behind the finished file with a new IFD0 that points to them.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/encode_sink.h"
#include "platform/imaging/exif_tree.h"
#include "platform/imaging/image_encode.h"

namespace plat::imaging {
namespace {

void Silent(const char*, const char*, va_list) {}

// Loops because pread may return fewer bytes than asked; reaching the end of the file early counts
// as failure. The explicit offset leaves the descriptor's own position alone.
bool PreadAll(int fd, void* out, size_t n, off_t at) {
  auto* p = static_cast<uint8_t*>(out);
  while (n) {
    const ssize_t r = ::pread(fd, p, n, at);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    at += r;
  }
  return true;
}
bool PwriteAll(int fd, const void* in, size_t n, off_t at) {
  const auto* p = static_cast<const uint8_t*>(in);
  while (n) {
    const ssize_t r = ::pwrite(fd, p, n, at);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    at += r;
  }
  return true;
}

// The file's IFD0 and the EXIF's descriptive IFD0 tags with its directories, as a new IFD0
// written at the end of the file; the header then points to it.
bool AppendExif(int fd, const std::vector<uint8_t>& exif) {
  ExifTree tree;
  // EXIF that does not parse is dropped and the picture still counts as written.
  if (!ParseExif(exif.data(), exif.size(), tree)) return true;
  uint8_t head[8];
  if (!PreadAll(fd, head, 8, 0)) return false;
  const bool le = head[0] == 'I';
  const auto u16 = [le](const uint8_t* p) { return le ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); };
  const auto u32 = [le](const uint8_t* p) {
    return le ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
              : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  const uint32_t ifd0 = u32(head + 4);
  uint8_t countBytes[2];
  if (!PreadAll(fd, countBytes, 2, ifd0)) return false;
  const uint16_t count = u16(countBytes);
  // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte link to the next directory. The
  // entries are carried over byte for byte: their offsets count from the start of the file, and
  // the data they point to does not move.
  std::vector<uint8_t> own(size_t(count) * 12);
  if (!PreadAll(fd, own.data(), own.size(), off_t(ifd0) + 2)) return false;
  std::vector<uint16_t> ownTags;
  for (uint16_t i = 0; i < count; ++i) ownTags.push_back(u16(own.data() + size_t(i) * 12));
  // Only what the file does not say itself is added: its structure and profile stay its own.
  ExifIfd added;
  for (const ExifEntry& e : tree.ifd0.entries) {
    if (std::find(ownTags.begin(), ownTags.end(), e.tag) != ownTags.end()) continue;
    if (e.tag == kTagOrientation || e.tag == 270 || e.tag == 271 || e.tag == 272 || e.tag == 305 || e.tag == 306 ||
        e.tag == 315 || e.tag == 33432 || e.tag == kTagExifIfd || e.tag == kTagGpsIfd)
      added.entries.push_back(e);
  }
  tree.ifd0 = std::move(added);
  if (tree.ifd0.entries.empty() && tree.exif.entries.empty() && tree.gps.entries.empty()) return true;
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return false;
  // TIFF wants directories and values at even offsets, so a file of 1001 bytes gets one zero byte
  // and the blob starts at 1002.
  if (end & 1) {
    const uint8_t zero = 0;
    if (!PwriteAll(fd, &zero, 1, end)) return false;
    ++end;
  }
  // Offsets in the file are 32 bits wide; this bound leaves 256 MiB for the blob and the new IFD0
  // before they would wrap.
  if (uint64_t(end) > 0xF0000000ull) return false;
  // The offsets inside the blob are computed for this exact position and byte order, so it has to
  // be written at end and nowhere else.
  const std::vector<uint8_t> blob = SerializeIfdsAt(tree, le, uint32_t(end));
  if (blob.empty()) return false;
  // The serialized IFD0 comes first in the blob: its entries (offsets already absolute)
  // join the file's own.
  const uint16_t addedCount = u16(blob.data());
  // Holds pointers into own and blob, so neither may be resized before the entries are copied out
  // below.
  std::vector<std::pair<uint16_t, const uint8_t*>> merged;
  for (uint16_t i = 0; i < count; ++i) merged.emplace_back(ownTags[i], own.data() + size_t(i) * 12);
  for (uint16_t i = 0; i < addedCount; ++i) {
    const uint8_t* e = blob.data() + 2 + size_t(i) * 12;
    merged.emplace_back(u16(e), e);
  }
  // TIFF requires the entries of a directory in ascending tag order.
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint8_t> ifd(2 + merged.size() * 12 + 4, 0);
  ifd[0] = uint8_t(le ? merged.size() : merged.size() >> 8);
  ifd[1] = uint8_t(le ? merged.size() >> 8 : merged.size());
  for (size_t i = 0; i < merged.size(); ++i) std::memcpy(ifd.data() + 2 + i * 12, merged[i].second, 12);
  // The next-directory link of the old IFD0 is kept.
  uint8_t next[4];
  if (!PreadAll(fd, next, 4, off_t(ifd0) + 2 + off_t(count) * 12)) return false;
  std::memcpy(ifd.data() + 2 + merged.size() * 12, next, 4);
  off_t ifdAt = end + off_t(blob.size());
  // A blob of 201 bytes at 1002 ends at 1203, so the directory goes to 1204.
  if (ifdAt & 1) ++ifdAt;
  if (!PwriteAll(fd, blob.data(), blob.size(), end)) return false;
  if (!PwriteAll(fd, ifd.data(), ifd.size(), ifdAt)) return false;
  uint8_t pointer[4];
  for (int i = 0; i < 4; ++i) pointer[i] = uint8_t(uint32_t(ifdAt) >> (le ? 8 * i : 8 * (3 - i)));
  // The header is switched last: until this write it still points to the old IFD0, so a failure in
  // the steps before leaves the picture readable without the EXIF.
  return PwriteAll(fd, pointer, 4, 4);
}

}  // namespace

// Returns an empty string on success, "encode" for unusable input or a failed open, "write" for
// failed output. Rows come in as B, G, R(, A), px.stride bytes apart. With EXIF to append, fd must
// be readable as well as writable, and it stays open for the caller.
std::string EncodeTiff(int fd, const EncodePixels& px, const EncodeExtras& extras) {
  if (!px.data || px.width == 0 || px.height == 0 || (px.channels != 3 && px.channels != 4)) return "encode";
  // libtiff keeps these handlers for the whole process, so they stay in force after this call.
  TIFFSetErrorHandler(Silent);
  TIFFSetWarningHandler(Silent);
  // TIFFClose closes the descriptor it was given; the duplicate keeps fd usable for AppendExif and
  // the caller.
  const int own = ::dup(fd);
  if (own < 0) return "write";
  TIFF* tif = TIFFFdOpen(own, "output.tif", "w");
  if (!tif) {
    ::close(own);
    return "encode";
  }
  const int ch = px.channels;
  int q = extras.quality < 1 ? 1 : extras.quality > 100 ? 100 : extras.quality;
  // Quality 1 gives 0, raised to 1; 75 gives 7 and 100 gives 9. Deflate is lossless, so this
  // trades time for size and leaves the pixels alone.
  const int level = std::clamp((q * 9 + 50) / 100, 1, 9);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, px.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, px.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, ch);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (ch == 4) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The compression has to be set before the level and the predictor, which are tags that its
  // codec registers.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ZIPQUALITY, level);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default strip size is worked out from the scanline size, so width, sample count and bit
  // depth must already be set.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (extras.icc && !extras.icc->empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(extras.icc->size()), extras.icc->data());
  std::vector<uint8_t> iptc;
  const MetadataBlocks* m = extras.metadata;
  if (m && !m->xmp.empty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(m->xmp.size()), m->xmp.data());
  if (m && !m->iptc.empty()) {
    iptc = m->iptc;
    // The tag is counted in 4-byte units, so a copy is padded with zeros: 10 bytes become 12 and
    // the count is 3.
    iptc.resize((iptc.size() + 3) & ~size_t(3), 0);
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc.size() / 4), iptc.data());
  }
  std::vector<uint8_t> row(size_t(px.width) * ch);
  bool ok = true;
  for (uint32_t y = 0; y < px.height && ok; ++y) {
    const uint8_t* s = px.data + size_t(y) * px.stride;
    for (uint32_t x = 0; x < px.width; ++x) {
      uint8_t* d = row.data() + size_t(x) * ch;
      // Refilled for every row, also because the horizontal predictor may difference the buffer in
      // place.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (ch == 4) d[3] = s[3];
      s += ch;
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  // Flushes the last strip and writes the directory here, where a failure can be seen; TIFFClose
  // returns nothing.
  ok = ok && TIFFWriteDirectory(tif);
  TIFFClose(tif);
  if (!ok) return "write";
  // Runs after the close because it reads the finished header and IFD0 back from the file.
  if (m && !m->exif.empty() && !AppendExif(fd, m->exif)) return "write";
  return {};
}

}  // namespace plat::imaging
