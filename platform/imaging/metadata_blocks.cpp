/*
 * Walks the raw bytes of a JPEG, PNG, WebP or TIFF file and copies its metadata into one
 * MetadataBlocks. ReadMetadataBlocks picks a reader by signature, and the JPEG, PNG and WebP
 * readers fill exif and xmp only while they are empty, so the first usable block wins. It then
 * drops oversized blocks and passes the EXIF through ParseExif and SerializeExif, so callers hold
 * a rebuilt block. The later edits, removing the location and setting the orientation, parse and
 * rebuild that EXIF again, while XMP is edited as plain text.
 */
#include "platform/imaging/metadata_blocks.h"

#include <cstring>

#include "platform/imaging/exif_tree.h"

namespace plat::imaging {
namespace {

constexpr char kXmpJpeg[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL: 29 bytes
constexpr size_t kMaxComments = 64;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

bool HasExifHeader(const uint8_t* p, size_t n) { return n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0; }

// IPTC records inside a Photoshop image resource block: resource 0x0404.
std::vector<uint8_t> IptcFromPhotoshop(const uint8_t* p, size_t n) {
  size_t pos = 0;
  while (pos + 12 <= n) {
    if (std::memcmp(p + pos, "8BIM", 4) != 0) break;
    const unsigned id = unsigned(p[pos + 4]) << 8 | p[pos + 5];
    // The name is a length byte plus its characters, padded to an even total: a 4-character name
    // gives 5, rounded to 6, so the length field sits at pos + 12.
    size_t name = 1 + p[pos + 6];
    if (name & 1) ++name;
    if (pos + 6 + name + 4 > n) break;
    const uint32_t len = Be32(p + pos + 6 + name);
    const size_t data = pos + 6 + name + 4;
    if (len > n - data) break;
    if (id == 0x0404) return std::vector<uint8_t>(p + data, p + data + len);
    // Resource data is padded to an even length too; without the extra byte the signature test
    // would miss the resource after an odd one.
    pos = data + len + (len & 1);
  }
  return {};
}

void ReadJpeg(const uint8_t* d, size_t n, MetadataBlocks& m) {
  size_t pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) break;
    const uint8_t marker = d[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // image data: no metadata follows that we copy
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    // The length counts its own two bytes: a value of 16 means 14 bytes of payload, and the next
    // marker is 18 bytes after this one.
    const size_t len = size_t(d[pos + 2]) << 8 | d[pos + 3];
    if (len < 2 || len > n - pos - 2) break;
    const uint8_t* p = d + pos + 4;
    const size_t plen = len - 2;
    if (marker == 0xE1 && HasExifHeader(p, plen) && m.exif.empty()) {
      m.exif.assign(p + 6, p + plen);
    } else if (marker == 0xE1 && plen > sizeof kXmpJpeg && std::memcmp(p, kXmpJpeg, sizeof kXmpJpeg) == 0 &&
               m.xmp.empty()) {
      m.xmp.assign(reinterpret_cast<const char*>(p) + sizeof kXmpJpeg, plen - sizeof kXmpJpeg);
    } else if (marker == 0xED && plen > 14 && std::memcmp(p, "Photoshop 3.0\0", 14) == 0 && m.iptc.empty()) {
      // A segment without resource 0x0404 gives an empty vector, which lets a later segment supply
      // the records.
      m.iptc = IptcFromPhotoshop(p + 14, plen - 14);
    } else if (marker == 0xFE && m.comments.size() < kMaxComments) {
      m.comments.emplace_back(reinterpret_cast<const char*>(p), plen);
    }
    pos += 2 + len;
  }
}

void ReadPng(const uint8_t* d, size_t n, MetadataBlocks& m) {
  size_t pos = 8;
  while (pos + 12 <= n) {
    const uint32_t len = Be32(d + pos);
    if (len > n - pos - 12) break;
    const uint8_t* type = d + pos + 4;
    const uint8_t* p = d + pos + 8;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
      // eXIf may follow the image data; keep looking for it, nothing else.
    }
    // The size is tested before the copy, so an oversized chunk is not duplicated in memory and a
    // later eXIf can still be taken.
    if (std::memcmp(type, "eXIf", 4) == 0 && m.exif.empty() && len <= kMaxMetadataBlock) {
      m.exif.assign(p, p + len);
      if (HasExifHeader(m.exif.data(), m.exif.size())) m.exif.erase(m.exif.begin(), m.exif.begin() + 6);
    } else if (std::memcmp(type, "iTXt", 4) == 0 && len > 22 && std::memcmp(p, "XML:com.adobe.xmp\0", 18) == 0 &&
               m.xmp.empty()) {
      // keyword NUL, compression flag, method, language NUL, translated keyword NUL, text
      const uint8_t compressed = p[18];
      // Byte 18 is the compression flag and byte 19 the method, so the language tag starts at 20;
      // len > 22 keeps that inside the chunk.
      size_t at = 20;
      const void* z1 = std::memchr(p + at, 0, len - at);
      if (!compressed && z1) {
        at = size_t(static_cast<const uint8_t*>(z1) - p) + 1;
        // When the language NUL is the chunk's last byte, at equals len and there is nothing left
        // to search.
        const void* z2 = at < len ? std::memchr(p + at, 0, len - at) : nullptr;
        if (z2) {
          at = size_t(static_cast<const uint8_t*>(z2) - p) + 1;
          m.xmp.assign(reinterpret_cast<const char*>(p) + at, len - at);
        }
      }
    } else if (std::memcmp(type, "tEXt", 4) == 0 && len > 8 && std::memcmp(p, "Comment\0", 8) == 0 &&
               m.comments.size() < kMaxComments) {
      m.comments.emplace_back(reinterpret_cast<const char*>(p) + 8, len - 8);
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    pos += 12 + size_t(len);
  }
}

void ReadWebp(const uint8_t* d, size_t n, MetadataBlocks& m) {
  size_t pos = 12;
  // The RIFF size field leaves out its own first 8 bytes. Taking the smaller of the two ends keeps
  // bytes after the container from being read as chunks and keeps a cut-off file in bounds.
  const size_t end = std::min<size_t>(n, size_t(Le32(d + 4)) + 8);
  while (pos + 8 <= end) {
    const uint32_t len = Le32(d + pos + 4);
    if (len > end - pos - 8) break;
    const uint8_t* p = d + pos + 8;
    if (std::memcmp(d + pos, "EXIF", 4) == 0 && m.exif.empty()) {
      m.exif.assign(p, p + len);
      if (HasExifHeader(m.exif.data(), m.exif.size())) m.exif.erase(m.exif.begin(), m.exif.begin() + 6);
    } else if (std::memcmp(d + pos, "XMP ", 4) == 0 && m.xmp.empty()) {
      m.xmp.assign(reinterpret_cast<const char*>(p), len);
    }
    // Chunks are padded to an even length that len does not count: a 5-byte chunk advances pos by
    // 14.
    pos += 8 + size_t(len) + (len & 1);
  }
}

// A TIFF's own IFD0 holds the EXIF and GPS pointers beside the image's structure: the
// descriptive tags, the EXIF and GPS directories are taken into a fresh EXIF block.
void ReadTiff(const uint8_t* d, size_t n, MetadataBlocks& m) {
  ExifTree tree;
  if (!ParseExif(d, n, tree)) return;
  const bool le = tree.littleEndian;
  const auto bytesOf = [](const ExifEntry* e) { return e ? e->value : std::vector<uint8_t>(); };
  // x and i point into tree.ifd0, so both blocks are copied out before that directory is replaced
  // below.
  if (const ExifEntry* x = tree.ifd0.Find(700)) m.xmp.assign(x->value.begin(), x->value.end());
  if (const ExifEntry* i = tree.ifd0.Find(33723)) m.iptc = bytesOf(i);
  // An allow-list: tags outside it, such as those that locate the pixel data in the old file,
  // would be wrong after a re-encode.
  static constexpr uint16_t kDescriptive[] = {270, 271, 272, 274, 282, 283, 296, 305, 306, 315, 33432,
                                             kTagExifIfd, kTagGpsIfd};
  ExifIfd kept;
  for (const ExifEntry& e : tree.ifd0.entries)
    for (uint16_t t : kDescriptive)
      if (e.tag == t) kept.entries.push_back(e);
  tree.ifd0 = std::move(kept);
  tree.ifd1 = {};
  tree.thumbnail.clear();
  if (tree.exif.entries.empty() && tree.gps.entries.empty() && tree.ifd0.entries.empty()) return;
  m.exif = SerializeExif(tree, le);
}

}  // namespace

MetadataBlocks ReadMetadataBlocks(const uint8_t* d, size_t n) {
  MetadataBlocks m;
  // Twelve bytes cover the longest signature test, which reads up to d + 11 for WebP, and the size
  // field ReadWebp takes at d + 4.
  if (!d || n < 12) return m;
  if (d[0] == 0xFF && d[1] == 0xD8) ReadJpeg(d, n, m);
  else if (std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) ReadPng(d, n, m);
  else if (std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0) ReadWebp(d, n, m);
  else if ((d[0] == 'I' && d[1] == 'I' && d[2] == 42) || (d[0] == 'M' && d[1] == 'M' && d[3] == 42)) ReadTiff(d, n, m);
  if (m.exif.size() > kMaxMetadataBlock) m.exif.clear();
  if (m.xmp.size() > kMaxMetadataBlock) m.xmp.clear();
  if (m.iptc.size() > kMaxMetadataBlock) m.iptc.clear();
  // An EXIF block that cannot be read is not carried: its offsets would point anywhere.
  if (!m.exif.empty()) {
    ExifTree tree;
    if (!ParseExif(m.exif.data(), m.exif.size(), tree)) m.exif.clear();
    else m.exif = SerializeExif(tree, tree.littleEndian);
  }
  return m;
}

// Works on the text without an XML parser. For each name it finds one occurrence, erases it and
// searches again from the start, since the erase shifts positions; the loop ends when none is
// found or the match has no proper end.
std::string XmpWithoutLocation(const std::string& xmp) {
  static constexpr const char* kNames[] = {"GPSLatitudeRef", "GPSLongitudeRef", "GPSAltitudeRef", "GPSLatitude",
                                           "GPSLongitude",   "GPSAltitude",     "GPSTimeStamp",   "GPSDateStamp",
                                           "GPSProcessingMethod"};
  std::string s = xmp;
  for (const char* name : kNames) {
    const std::string prefixed = std::string("exif:") + name;
    for (;;) {
      size_t at = std::string::npos;
      // attribute form: exif:Name="..." (or '...'); the name must end right before '='
      for (size_t from = 0; (from = s.find(prefixed, from)) != std::string::npos; from += prefixed.size()) {
        // The match must be a whole name: a search for exif:GPSLatitude also hits
        // exif:GPSLatitudeRef, but the next character is 'R', neither '=' nor a tag delimiter, so
        // that hit is passed over.
        const size_t after = from + prefixed.size();
        const bool word = from > 0 && (s[from - 1] == ' ' || s[from - 1] == '\t' || s[from - 1] == '\n' ||
                                       s[from - 1] == '\r' || s[from - 1] == '<' || s[from - 1] == '/');
        if (!word || after >= s.size()) continue;
        if (s[from - 1] == '<' || s[from - 1] == '/') {
          if (s[from - 1] == '<' && (s[after] == '>' || s[after] == ' ' || s[after] == '/')) {
            at = from;
            break;
          }
          continue;
        }
        size_t eq = after;
        while (eq < s.size() && (s[eq] == ' ' || s[eq] == '\t')) ++eq;
        if (eq < s.size() && s[eq] == '=') {
          at = from;
          break;
        }
      }
      if (at == std::string::npos) break;
      if (s[at - 1] == '<') {
        // element form: <exif:Name ...>...</exif:Name> or <exif:Name .../>
        const size_t open = at - 1;
        const size_t gt = s.find('>', at);
        if (gt == std::string::npos) break;
        size_t end;
        if (s[gt - 1] == '/') {
          end = gt + 1;
        } else {
          const std::string close = "</" + prefixed + ">";
          const size_t c = s.find(close, gt);
          if (c == std::string::npos) break;
          end = c + close.size();
        }
        s.erase(open, end - open);
      } else {
        size_t q = s.find('=', at) + 1;
        while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
        if (q >= s.size() || (s[q] != '"' && s[q] != '\'')) break;
        const size_t closeQ = s.find(s[q], q + 1);
        if (closeQ == std::string::npos) break;
        // The blanks before the attribute go with it: a="1" exif:GPSAltitude="5" b="2" becomes
        // a="1" b="2".
        size_t start = at;
        while (start > 0 && (s[start - 1] == ' ' || s[start - 1] == '\t' || s[start - 1] == '\n' || s[start - 1] == '\r'))
          --start;
        s.erase(start, closeQ + 1 - start);
      }
    }
  }
  return s;
}

void StripLocation(MetadataBlocks& m) {
  if (!m.exif.empty()) {
    ExifTree tree;
    if (ParseExif(m.exif.data(), m.exif.size(), tree)) {
      DropGps(tree);
      m.exif = SerializeExif(tree, tree.littleEndian);
    } else {
      // A block that cannot be parsed might still hold a position, so it is dropped whole.
      m.exif.clear();
    }
  }
  if (!m.xmp.empty()) m.xmp = XmpWithoutLocation(m.xmp);
}

void SetOrientationTag(MetadataBlocks& m, int value) {
  ExifTree tree;
  // No EXIF block is created just to carry an orientation.
  if (m.exif.empty() || !ParseExif(m.exif.data(), m.exif.size(), tree)) return;
  SetExifOrientation(tree, value);
  m.exif = SerializeExif(tree, tree.littleEndian);
}

}  // namespace plat::imaging
