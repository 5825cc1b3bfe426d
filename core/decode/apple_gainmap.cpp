/*
 * Finds a gain map stored as a further JPEG inside a multi-picture JPEG and multiplies it into the
 * base picture to fill an HDR plane. The segment scan locates the MPF and XMP blocks, the MPF
 * index turns into byte ranges, and the first range whose XMP carries a usable headroom is taken
 * as the map. Both JPEGs are then decoded whole and passed to the apply step, whose tables and
 * buffers sit in a row context that the banded tone mapper reads through a callback. A separate
 * reader derives a headroom from Exif maker note tags instead of XMP text.
 */
#include "core/decode/apple_gainmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/icc_inspect.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/jpeg_markers.h"
#include "core/decode/gainmap_jpeg.h"

namespace vrellcore {

namespace {

constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // 28 bytes + NUL
constexpr uint32_t kMaxSide = 16384;

// A view of TIFF bytes that it does not own. The accessors check no bounds, so a caller must first
// prove that the offset plus 2 or 4 bytes lies within n. Offsets count from p.
struct Tiff {
  const uint8_t* p;
  size_t n;
  bool be;
  uint16_t U16(size_t at) const { return be ? uint16_t((p[at] << 8) | p[at + 1]) : uint16_t(p[at] | (p[at + 1] << 8)); }
  uint32_t U32(size_t at) const {
    return be ? (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3]
              : p[at] | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) | (uint32_t(p[at + 3]) << 24);
  }
};

bool TiffHeader(const uint8_t* p, size_t n, Tiff& t) {
  if (n < 8) return false;
  if (p[0] == 'M' && p[1] == 'M') t.be = true;
  else if (p[0] == 'I' && p[1] == 'I') t.be = false;
  else return false;
  // The view must be filled before U16 can test the magic number, so t is already changed when the
  // result is false.
  t.p = p;
  t.n = n;
  return t.U16(2) == 42;
}

// The entry count at off, checked to be in 1..maxCount with every entry inside.
bool IfdCount(const Tiff& t, uint64_t off, uint32_t maxCount, uint32_t& count) {
  // The 64-bit offset keeps these sums from wrapping for any 32-bit file value. Two entries at
  // offset 8 need 8 + 2 + 24 = 34 bytes.
  if (off + 2 > t.n) return false;
  count = t.U16(static_cast<size_t>(off));
  return count >= 1 && count <= maxCount && off + 2 + uint64_t(count) * 12 <= t.n;
}

// Needs a count that IfdCount accepted for the same directory, since nothing is checked here. The
// first match wins, and entry is the offset of its 12-byte record: type at +2, count at +4, value
// or offset at +8.
bool FindTag(const Tiff& t, size_t ifd, uint32_t count, uint16_t tag, size_t& entry) {
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + size_t(i) * 12;
    if (t.U16(e) == tag) {
      entry = e;
      return true;
    }
  }
  return false;
}

// Entries start at 16, after the maker note's 14-byte header and 2-byte count. The first entry
// with the tag decides: a wrong type, an offset out of range or a zero denominator ends the
// search, and out keeps its old value.
bool ReadMakerNoteRational(const Tiff& mn, uint32_t count, uint16_t tag, double& out) {
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 16 + size_t(i) * 12;
    if (mn.U16(e) != tag) continue;
    const uint16_t type = mn.U16(e + 2);
    if (type != 5 && type != 10) return false;
    const uint64_t off = mn.U32(e + 8);
    if (off + 8 > mn.n) return false;
    const uint32_t num = mn.U32(static_cast<size_t>(off)), den = mn.U32(static_cast<size_t>(off) + 4);
    if (den == 0) return false;
    // Type 10 is the signed rational. Bits FFFFFFFF over 2 give -0.5 as type 10 but 2147483647.5
    // as type 5.
    const double v = type == 10 ? double(int32_t(num)) / double(int32_t(den)) : double(num) / double(den);
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
  }
  return false;
}

// Compares raw bytes, case included, because the range has no terminator and may hold zero bytes.
bool ContainsBytes(const uint8_t* p, size_t n, const char* needle) {
  const size_t k = std::strlen(needle);
  if (n < k) return false;
  for (size_t i = 0; i + k <= n; ++i)
    if (std::memcmp(p + i, needle, k) == 0) return true;
  return false;
}

}  // namespace

// True means only that a start marker stands at pos; a broken segment just ends the walk. An
// offset of 0 in out means not found, so out must come in fresh. Both limit and the reported
// offsets count from data, not from pos.
bool ScanJpegAppSegments(const uint8_t* data, size_t size, size_t pos, size_t limit, JpegAppSegments& out) {
  if (!data || pos > size || size - pos < 4 || data[pos] != 0xFF || data[pos + 1] != 0xD8) return false;
  const size_t end = std::min(limit, size);
  size_t at = pos + 2;
  while (at + 4 <= end) {
    if (data[at] != 0xFF) break;
    const uint8_t m = data[at + 1];
    // These markers carry no length field; reading one would take the next marker's bytes as a
    // length.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      at += 2;
      continue;
    }
    // After the start of scan comes entropy-coded data, which cannot be walked by segment lengths.
    if (m == 0xD9 || m == 0xDA) break;
    const size_t L = (size_t(data[at + 2]) << 8) | data[at + 3];
    // The length counts its own two bytes. With a marker at 20 and L = 16, the payload is bytes 24
    // to 37 and the next marker is at 38. An L below 2 would make L - 2 wrap.
    if (L < 2 || at + 2 + L > end) break;
    const uint8_t* payload = data + at + 4;
    const size_t n = L - 2;
    if (m == 0xE2 && n > 3 && std::memcmp(payload, "MPF\0", 4) == 0 && out.mpfOffset == 0) {
      out.mpfOffset = at + 4;
      out.mpfLength = n;
    }
    if (m == 0xE1 && n > 29 && std::memcmp(payload, kXmpId, 29) == 0 && out.xmpOffset == 0) {
      out.xmpOffset = at + 4 + 29;
      // Takes off the 2 length bytes and the 29 identifier bytes, the terminating NUL among them.
      out.xmpLength = L - 31;
    }
    at += 2 + L;
  }
  return true;
}

// Accepts both the attribute form, name="2.5", and the element form, name>2.5<, by skipping the
// separators after the name. An occurrence without a number between 0 and 1000 is passed over and
// the search goes on, so a closing tag does no harm.
bool ParseGainMapHeadroom(const uint8_t* text, size_t size, float* out) {
  static constexpr char kName[] = "HDRGainMapHeadroom";
  constexpr size_t kLen = 18;
  if (!text || size < kLen + 2) return false;
  for (size_t i = 0; i + kLen + 2 <= size; ++i) {
    if (std::memcmp(text + i, kName, kLen) != 0) continue;
    size_t j = i + kLen;
    while (j < size && (text[j] == ' ' || text[j] == '"' || text[j] == '=' || text[j] == '>')) ++j;
    // strtod needs a terminated string and the text has none, so at most 31 characters are copied.
    // A zero byte has to be excluded by itself because strchr also matches the terminator.
    char buf[32];
    size_t k = 0;
    while (j < size && k < 31 && std::strchr("+-.0123456789Ee", text[j]) && text[j] != 0) buf[k++] = char(text[j++]);
    if (k == 0) continue;
    buf[k] = 0;
    const double v = std::strtod(buf, nullptr);
    if (std::isfinite(v) && v > 0 && v < 1000) {
      *out = static_cast<float>(v);
      return true;
    }
  }
  return false;
}

// On success entry 0 is the picture at the start of the file and every range lies inside the file.
// On failure the list is empty.
bool ListMpfImages(const uint8_t* data, size_t size, std::vector<MpfImage>& images) {
  images.clear();
  if (!data || size <= 63 || data[0] != 0xFF || data[1] != 0xD8) return false;
  JpegAppSegments seg;
  ScanJpegAppSegments(data, size, 0, std::min<size_t>(size, 1048576), seg);
  if (seg.mpfOffset == 0 || seg.mpfLength <= 11) return false;
  Tiff t;
  if (!TiffHeader(data + seg.mpfOffset + 4, seg.mpfLength - 4, t)) return false;
  const uint64_t ifd = t.U32(4);
  uint32_t count = 0;
  if (!IfdCount(t, ifd, 64, count)) return false;
  uint32_t n = 0;
  uint64_t arrayOff = 0, arrayLen = 0;
  bool haveN = false, haveArray = false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = static_cast<size_t>(ifd) + 2 + size_t(i) * 12;
    const uint16_t tag = t.U16(e);
    if (tag == 0xB001) {
      n = t.U32(e + 8);
      haveN = true;
    } else if (tag == 0xB002) {
      arrayOff = t.U32(e + 8);
      arrayLen = t.U32(e + 4);
      haveArray = true;
    }
  }
  // Bounds n before it sizes the list and proves that all 16-byte records lie inside the block,
  // which the loop below relies on.
  if (!haveN || !haveArray || n < 2 || n > 32 || arrayLen < 16ull * n || arrayOff + 16ull * n > t.n) return false;
  images.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = static_cast<size_t>(arrayOff) + size_t(i) * 16;
    const uint64_t sz = t.U32(e + 4);
    // Stored offsets count from the TIFF header, 4 bytes after the MPF identifier. With mpfOffset
    // 1000, a stored 50000 means file offset 51004. The first image is pinned to 0 whatever its
    // record says.
    const uint64_t off = i == 0 ? 0 : uint64_t(seg.mpfOffset) + 4 + t.U32(e + 8);
    if (off >= size) {
      images.clear();
      return false;
    }
    images[i].offset = static_cast<size_t>(off);
    // A size of 0 or one running past the end becomes the rest of the file; off < size was checked
    // above, so the subtraction cannot wrap.
    images[i].size = (sz == 0 || sz > size - off) ? size - static_cast<size_t>(off) : static_cast<size_t>(sz);
  }
  return true;
}

bool FindAppleGainMapJpeg(const uint8_t* data, size_t size, AppleGainMapLocation& out) {
  std::vector<MpfImage> images;
  if (!ListMpfImages(data, size, images)) return false;
  const uint32_t n = static_cast<uint32_t>(images.size());
  // Starts at 1 because entry 0 is the base picture. A candidate that fails one test is skipped,
  // not treated as an error.
  for (uint32_t i = 1; i < n; ++i) {
    const MpfImage& im = images[i];
    if (im.size <= 63 || data[im.offset] != 0xFF || data[im.offset + 1] != 0xD8) continue;
    JpegAppSegments s;
    ScanJpegAppSegments(data, size, im.offset, im.offset + std::min<size_t>(im.size, 262144), s);
    if (s.xmpOffset == 0) continue;
    if (!ContainsBytes(data + s.xmpOffset, s.xmpLength, "hdrgainmap")) continue;
    float h = 0;
    if (!ParseGainMapHeadroom(data + s.xmpOffset, s.xmpLength, &h)) continue;
    out = {im.offset, im.size, h};
    return true;
  }
  return false;
}

bool FindAppleGainMapJpeg(const uint8_t* data, uint64_t size) {
  AppleGainMapLocation loc;
  // The size test comes first so that the cast cannot cut off a 64-bit length where size_t is
  // narrower.
  return size <= SIZE_MAX && FindAppleGainMapJpeg(data, static_cast<size_t>(size), loc);
}

// Follows the first directory to the Exif directory (0x8769) and on to the maker note (0x927C),
// then turns tags 33 and 48 into stops and returns 2 to that power. Both tags are required.
bool ReadAppleMakerNoteHeadroom(const uint8_t* tiff, size_t size, float* out) {
  Tiff t;
  if (!tiff || size <= 15 || !TiffHeader(tiff, size, t)) return false;
  uint32_t count = 0;
  const uint64_t ifd0 = t.U32(4);
  size_t e = 0;
  if (!IfdCount(t, ifd0, 512, count) || !FindTag(t, static_cast<size_t>(ifd0), count, 0x8769, e)) return false;
  const uint64_t exif = t.U32(e + 8);
  if (!IfdCount(t, exif, 512, count) || !FindTag(t, static_cast<size_t>(exif), count, 0x927C, e)) return false;
  const uint64_t mnLen = t.U32(e + 4), mnOff = t.U32(e + 8);
  if (mnLen <= 19 || mnOff + mnLen > size) return false;
  const uint8_t* mn = tiff + mnOff;
  if (std::memcmp(mn, "Apple iOS\0", 10) != 0) return false;
  // The maker note has its own byte order, and its offsets count from its own start, so it needs a
  // second view. Its header is not a TIFF header, hence the fields are set by hand.
  Tiff m;
  if (mn[12] == 'M' && mn[13] == 'M') m.be = true;
  else if (mn[12] == 'I' && mn[13] == 'I') m.be = false;
  else return false;
  m.p = mn;
  m.n = static_cast<size_t>(mnLen);
  const uint32_t entries = m.U16(14);
  if (entries < 1 || entries > 256 || 16 + uint64_t(entries) * 12 > m.n) return false;
  double a = 0, b = 0;
  if (!ReadMakerNoteRational(m, entries, 33, a) || !ReadMakerNoteRational(m, entries, 48, b)) return false;
  // The two lines of each pair nearly meet at b = 0.01: 2.3 for a below 1, 1.6 otherwise. For a =
  // 0.5 and b = 0.005 the result is 3.0 - 0.35 = 2.65 stops, a headroom of about 6.28.
  double stops;
  if (!(a < 1))
    stops = b <= 0.01 ? 3.0 - 70.0 * b : 2.303 - 0.303 * b;
  else
    stops = b <= 0.01 ? 1.8 - 20.0 * b : 1.601 - 0.101 * b;
  stops = std::clamp(stops, 0.0, 4.0);
  const double h = std::exp2(stops);
  // The clamp limits the headroom to 1 through 16; exactly 1 would brighten nothing and counts as
  // no headroom.
  if (!(h > 1)) return false;
  *out = static_cast<float>(h);
  return true;
}

// Produces one row of linear RGB floats, the base pixel times the bilinearly sampled gain. The
// result is the context's own buffer, overwritten by the next call, so rows computed at the same
// time need separate contexts.
const float* AppleGainMapRow(void* context, uint32_t y) {
  auto* c = static_cast<AppleGainMapRowContext*>(context);
  if (y >= c->baseHeight) return nullptr;
  const float Gw = float(c->gainWidth), Gh = float(c->gainHeight);
  // Aligns pixel centres, not corners. With 4 base rows over 2 gain rows, row 0 maps to -0.25 and
  // is clamped to 0, while row 1 maps to 0.25, a quarter of the way to the second gain row.
  const float gy = std::clamp(Gh / float(c->baseHeight) * (float(y) + 0.5f) - 0.5f, 0.0f, Gh - 1);
  const uint32_t y0 = static_cast<uint32_t>(gy), y1 = std::min(y0 + 1, c->gainHeight - 1);
  const float fy = gy - float(y0);
  const uint8_t* g0 = c->gain + size_t(y0) * c->gainStride;
  const uint8_t* g1 = c->gain + size_t(y1) * c->gainStride;
  const uint8_t* b = c->base + size_t(y) * c->baseStride;
  const float sx = Gw / float(c->baseWidth);
  for (uint32_t x = 0; x < c->baseWidth; ++x) {
    const float gx = std::clamp(sx * (float(x) + 0.5f) - 0.5f, 0.0f, Gw - 1);
    const uint32_t x0 = static_cast<uint32_t>(gx), x1 = std::min(x0 + 1, c->gainWidth - 1);
    const float fx = gx - float(x0);
    const float* T = c->gainTable;
    // Codes go through the table before blending, so the interpolation works on linear gains and
    // not on encoded values.
    const float a00 = T[g0[x0 * 4]], a10 = T[g0[x1 * 4]], a01 = T[g1[x0 * 4]], a11 = T[g1[x1 * 4]];
    const float top = a00 + (a10 - a00) * fx, bottom = a01 + (a11 - a01) * fx;
    const float gain = top * (1 - fy) + bottom * fy;
    const uint8_t* p = b + size_t(x) * 4;
    float* o = c->row + size_t(x) * 3;
    // Base pixels are stored blue first, while the output row is red first.
    o[0] = gain * c->lin[p[2]];
    o[1] = gain * c->lin[p[1]];
    o[2] = gain * c->lin[p[0]];
  }
  return c->row;
}

bool ApplyAppleGainMap(ImageData& image, const uint8_t* base, uint32_t bw, uint32_t bh, int32_t bstride,
                       const uint8_t* gain, uint32_t gw, uint32_t gh, int32_t gstride, const uint8_t* icc,
                       size_t iccSize, float headroom, float displayBoost, const char* tag,
                       const CancelToken* cancel) {
  if (!base || !gain || bw == 0 || bh == 0 || gw == 0 || gh == 0 || bstride <= 0 || gstride <= 0) return false;
  if (bw > kMaxSide || bh > kMaxSide) {
    perf::Log("hdr", "%s skip size %ux%u", tag, bw, bh);
    return false;
  }
  // Written as a negation after the finite test; a headroom of 1 would make every gain 1.
  if (!std::isfinite(headroom) || !(headroom > 1)) return false;
  const double t0 = perf::NowMs();
  float table[256], lin[256];
  for (int i = 0; i < 256; ++i) {
    const float v = float(i) / 255.0f;
    // Undoes the BT.709 transfer curve. With headroom 5, code 0 gives gain 1, code 128 about 2.05
    // and code 255 gives 5.
    const float l = v < 0.081f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 2.2222223f);
    table[i] = 1.0f + (headroom - 1.0f) * l;
  }
  // The one table, taken from the red curve, serves all three channels in the row callback.
  IccRedTrcTable(icc, icc ? iccSize : 0, lin);
  Mat3 m;
  const bool haveMatrix = icc && iccSize > 0 && IccToLinearSrgbMatrix(icc, iccSize, m);
  std::vector<float> row;
  try {
    row.resize(size_t(bw) * 3);
  } catch (...) {
    return false;
  }
  // Holds bare pointers to the local tables and to row, so these must stay in place, and row must
  // not be resized, until the bands are done.
  AppleGainMapRowContext ctx{base, bw, bh, bstride, gain, gw, gh, gstride, lin, table, row.data()};
  const float roll = std::max(1.0f, displayBoost);
  // Each band of rows fills a row buffer of its own.
  std::vector<AppleGainMapRowContext> bands(ToneMapThreadCount(bw, bh), ctx);
  // Sized once up front, so that setting up one band touches only its own element and moves no
  // other band's buffer.
  std::vector<std::vector<float>> rows(bands.size());
  const auto contextOf = [&](unsigned band) -> void* {
    if (band == 0) return &ctx;
    try {
      rows[band].resize(size_t(bw) * 3);
    } catch (...) {
      return nullptr;
    }
    // Until this point the band's context is a copy that still points at band 0's buffer; sharing
    // it would mix the rows of different bands.
    bands[band].row = rows[band].data();
    return &bands[band];
  };
  const bool ok = BuildHdrPlaneInBands(image, bw, bh, 3, AppleGainMapRow, contextOf, haveMatrix ? &m : nullptr, roll,
                                       false, tag, cancel);
  perf::Log("hdr", "%s base %ux%u gain %ux%u Hc=%.3f Hd=%.3f icc=%d %.1fms ok=%d", tag, bw, bh, gw, gh, headroom, roll,
            haveMatrix ? 1 : 0, perf::NowMs() - t0, ok ? 1 : 0);
  return ok;
}

// Expects image to hold a picture already and hands it on only in the last step, so a failure or
// cancellation before that leaves it unchanged. The map is located first, which spares ordinary
// JPEGs two full decodes.
bool DecodeAppleGainMapJpeg(const uint8_t* data, uint64_t size64, ImageData& image, float decodeBoost,
                            const CancelToken* cancel) {
  if (!data || size64 == 0 || size64 > SIZE_MAX || !image.pixels || image.width == 0 || image.height == 0) return false;
  if (IsCancelled(cancel)) return false;
  const size_t size = static_cast<size_t>(size64);
  AppleGainMapLocation loc;
  if (!FindAppleGainMapJpeg(data, size, loc)) return false;
  const double t0 = perf::NowMs();
  ImageData base, gainImg;
  {
    JpegTurboDecoder d;
    if (!d.DecodeMemory(data, size, 0, 0, ScaleMode::Cover, base, cancel)) return false;
  }
  // The apply step has the same limit; testing here avoids decoding the gain map for nothing.
  if (base.width > kMaxSide || base.height > kMaxSide) {
    perf::Log("hdr", "apple-gainmap skip size %ux%u", base.width, base.height);
    return false;
  }
  if (IsCancelled(cancel)) return false;
  {
    JpegTurboDecoder d;
    if (!d.DecodeMemory(data + loc.offset, loc.size, 0, 0, ScaleMode::Cover, gainImg, cancel)) {
      perf::Log("hdr", "apple-gainmap aux decode FAIL off=%zu size=%zu", loc.offset, loc.size);
      return false;
    }
  }
  if (IsCancelled(cancel)) return false;
  const std::vector<uint8_t> icc = ExtractJpegIccProfile(data, size);
  // The gain map is a grey JPEG: the first byte of each decoded pixel is its gain code.
  const bool ok = ApplyAppleGainMap(image, base.pixels.get(), base.width, base.height, int32_t(base.stride),
                                    gainImg.pixels.get(), gainImg.width, gainImg.height, int32_t(gainImg.stride),
                                    icc.empty() ? nullptr : icc.data(), icc.size(), loc.headroom,
                                    std::max(1.0f, decodeBoost), "apple-gainmap", cancel);
  perf::Log("hdr", "apple-gainmap total %.1fms ok=%d", perf::NowMs() - t0, ok ? 1 : 0);
  return ok;
}

}  // namespace vrellcore
