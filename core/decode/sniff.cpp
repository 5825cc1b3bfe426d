/*
 * Identifies data by content: SniffImageFormat compares the leading bytes with known signatures in
 * a fixed order and the first match wins, with the text search for SVG left to last. Two further
 * probes walk big-endian structures, PNG chunks for an animation marker and an ICC profile's tag
 * table for its description, checking declared lengths against the buffer before following them.
 * ThumbNeedsColorRebake stands apart: it goes by the path's extension and reads no data.
 */
#include "core/decode/sniff.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/decode/extension_kind.h"

namespace vrellcore {

namespace {

bool At(const uint8_t* d, uint64_t size, uint64_t off, const char* s, size_t n) {
  return off + n <= size && std::memcmp(d + off, s, n) == 0;
}
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Skips a UTF-8 byte order mark and white space, then needs '<' first and "<svg" within 4096 bytes
// from there, so an XML declaration or a comment may precede the root element.
bool LooksLikeSvg(const uint8_t* d, uint64_t size) {
  uint64_t p = 0;
  if (size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) p = 3;
  while (p < size && (d[p] == '\t' || d[p] == '\n' || d[p] == '\r' || d[p] == ' ')) ++p;
  if (p >= size || d[p] != '<') return false;
  const uint64_t window = std::min<uint64_t>(size - p, 4096);
  const std::string_view text(reinterpret_cast<const char*>(d + p), static_cast<size_t>(window));
  return text.find("<svg") != std::string_view::npos;
}

}  // namespace

SniffedFormat SniffImageFormat(const uint8_t* d, uint64_t size) {
  using F = SniffedFormat;
  // Eight bytes cover the PNG signature and the direct indexing below; longer signatures test the
  // size again.
  if (!d || size < 8) return F::Other;
  if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return F::Jpeg;
  static const uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(d, png, 8) == 0) return F::Png;
  if (size >= 12) {
    if (At(d, size, 0, "RIFF", 4) && At(d, size, 8, "WEBP", 4)) return F::WebP;
    // An ftyp box whose major brand is neither avif nor avis counts as Heif, whatever its
    // compatible brands say.
    if (At(d, size, 4, "ftyp", 4)) return (At(d, size, 8, "avif", 4) || At(d, size, 8, "avis", 4)) ? F::Avif : F::Heif;
  }
  if (d[0] == 0xFF && d[1] == 0x0A) return F::Jxl;
  if (size >= 12 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0x0C) {
    if (At(d, size, 4, "JXL \x0D\x0A\x87\x0A", 8)) return F::Jxl;
    if (At(d, size, 4, "jP  \x0D\x0A\x87\x0A", 8)) return F::Jpeg2000;
  }
  if (d[0] == 0xFF) {
    if (d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51) return F::Jpeg2000;
  } else {
    if (d[0] == 0x76 && d[1] == 0x2F && d[2] == 0x31 && d[3] == 0x01) return F::Exr;
    if (d[0] == 'B' && d[1] == 'P' && d[2] == 'G' && d[3] == 0xFB) return F::Bpg;
  }
  if (At(d, size, 0, "8BPS", 4)) return F::Psd;
  if (At(d, size, 0, "qoif", 4)) return F::Qoi;
  if (At(d, size, 0, "DDS ", 4)) return F::Dds;
  if (d[0] == 'P' && d[1] >= '1' && d[1] <= '6' &&
      (d[2] == '\t' || d[2] == '\n' || d[2] == '\r' || d[2] == ' ' || d[2] == '#'))
    return F::Pnm;
  if (size >= 10 && (At(d, size, 0, "#?RADIANCE", 10) || At(d, size, 0, "#?RGBE", 6))) return F::RadianceHdr;
  // PCX has a one-byte signature, so version, encoding and bits per pixel must be plausible too.
  if (d[0] == 0x0A && d[1] <= 5 && d[2] <= 1 && (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8)) return F::Pcx;
  if ((d[0] == 'I' && d[1] == 'I' && d[2] == '*' && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == '*'))
    return F::Tiff;
  if (d[0] == 0x1F && d[1] == 0x8B) return F::Gzip;
  if (LooksLikeSvg(d, size)) return F::Svg;
  return F::Other;
}

bool PngHasActl(const uint8_t* d, uint64_t size) {
  if (!d) return false;
  // Starts past the 8-byte signature, which is not verified here. acTL has to come before IDAT, so
  // the walk can stop there.
  uint64_t pos = 8;
  while (pos + 8 <= size) {
    const uint64_t len = Be32(d + pos);
    const uint8_t* type = d + pos + 4;
    if (std::memcmp(type, "acTL", 4) == 0) return true;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    if (len > size - pos - 8) return false;
    // Length, type and CRC add 12 bytes to the data: IHDR at 8 with 13 data bytes leads to 33.
    const uint64_t next = pos + 12 + len;
    if (next > size) return false;
    pos = next;
  }
  return false;
}

uint8_t IccDescTransfer(const uint8_t* icc, uint64_t size) {
  if (!icc || size <= 131) return 0;
  const uint64_t count = Be32(icc + 128);
  if (count > 256 || 132 + 12 * count > size) return 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = icc + 132 + 12 * i;
    if (std::memcmp(e, "desc", 4) != 0) continue;
    const uint64_t off = Be32(e + 4), len = Be32(e + 8);
    if (off >= size || len < 12 || off + len > size) return 0;
    const uint8_t* t = icc + off;
    std::string text;
    if (std::memcmp(t, "mluc", 4) == 0 && len > 27) {
      // Only the first mluc record is read, and its offset counts from the tag's start. The text
      // is UTF-16BE; units of 256 and above are dropped, which loses none of the ASCII letters
      // sought.
      const uint64_t bytes = Be32(t + 20), soff = Be32(t + 24);
      if (bytes < 2 || soff + bytes > len) return 0;
      for (uint64_t k = 0; k + 1 < bytes; k += 2) {
        const unsigned unit = (t[soff + k] << 8) | t[soff + k + 1];
        if (unit < 256) text.push_back(static_cast<char>(unit));
      }
    } else if (std::memcmp(t, "desc", 4) == 0) {
      const uint64_t n = Be32(t + 8);
      if (n == 0 || 12 + n > len) return 0;
      text.assign(reinterpret_cast<const char*>(t + 12), static_cast<size_t>(n));
    }
    // Punctuation, spaces and case are removed, so "Rec. 2100 PQ" becomes REC2100PQ and yields 16,
    // while PQ without "21" yields 0.
    std::string kept;
    for (char ch : text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c >= '0' && c <= '9') kept.push_back(ch);
      else if (c >= 'A' && c <= 'Z') kept.push_back(ch);
      else if (c >= 'a' && c <= 'z') kept.push_back(static_cast<char>(c - 'a' + 'A'));
    }
    if (kept.find("HLG") != std::string::npos) return 18;
    if (kept.find("PQ") != std::string::npos && kept.find("21") != std::string::npos) return 16;
    return 0;
  }
  return 0;
}

bool ThumbNeedsColorRebake(const std::wstring& path) {
  const std::wstring ext = LowerExtensionOf(path);
  const FileKind kind = DecodeExtensionKind(ext);
  // An extension that maps to no supported kind also answers true.
  if (kind == FileKind::Unsupported || kind == FileKind::Psd) return true;
  if (kind == FileKind::Common)
    return !(ext == L"png" || ext == L"apng" || ext == L"gif" || ext == L"ico" || ext == L"cur");
  return false;
}

}  // namespace vrellcore
