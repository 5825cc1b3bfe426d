/*
 * Finds the gain map inside an Ultra HDR JPEG and applies it to the decoded base picture. The
 * primary image must announce a map, and a later image of the file must carry readable parameters,
 * as an ISO 21496-1 segment or as hdrgm XMP. DecodeUltraHdr then decodes both images, packs the
 * map's samples, takes the base's curve and matrix from its ICC profile and hands everything to
 * ApplyIsoGainMap, which gets the caller's image. Cancels are checked between the steps and passed
 * down into the long ones.
 */
#include "core/decode/ultra_hdr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/apple_gainmap.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/icc_inspect.h"
#include "core/decode/jpeg_decoder.h"
#include "core/decode/jpeg_markers.h"
#include "core/decode/gainmap_jpeg.h"

namespace vrellcore {

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr char kIsoId[] = "urn:iso:std:iso:ts:21496:-1";  // + NUL: 28 bytes
constexpr size_t kIsoIdLen = sizeof(kIsoId);
constexpr char kHdrgmNs[] = "http://ns.adobe.com/hdr-gain-map/1.0/";

// The payload of the first ISO 21496-1 APP2 segment in front of the image data.
bool FindIsoSegment(const uint8_t* data, size_t size, const uint8_t** payload, size_t* length) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  // The search covers at most the first 256 KiB, and a segment running past that bound ends it.
  const size_t end = std::min<size_t>(size, 262144);
  size_t at = 2;
  while (at + 4 <= end && data[at] == 0xFF) {
    const uint8_t m = data[at + 1];
    // These markers stand alone, with no length field to step over.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      at += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker, so the payload starts at
    // at + 4 and the next marker lies at at + 2 + L.
    const size_t L = (size_t(data[at + 2]) << 8) | data[at + 3];
    if (L < 2 || at + 2 + L > end) break;
    if (m == 0xE2 && L - 2 >= kIsoIdLen && std::memcmp(data + at + 4, kIsoId, kIsoIdLen) == 0) {
      *payload = data + at + 4 + kIsoIdLen;
      *length = L - 2 - kIsoIdLen;
      return true;
    }
    at += 2 + L;
  }
  return false;
}

bool Contains(const uint8_t* p, size_t n, const char* needle) {
  const size_t k = std::strlen(needle);
  for (size_t i = 0; i + k <= n; ++i)
    if (std::memcmp(p + i, needle, k) == 0) return true;
  return false;
}

size_t FindText(const uint8_t* p, size_t n, const char* needle, size_t from) {
  const size_t k = std::strlen(needle);
  for (size_t i = from; i + k <= n; ++i)
    if (std::memcmp(p + i, needle, k) == 0) return i;
  return n;
}

bool ParseNumber(const uint8_t* p, size_t n, size_t& at, float& out) {
  char buf[32];
  // The test for a zero byte is needed because strchr also matches the terminator of its list. At
  // most 31 characters are taken, leaving room for the NUL that strtod needs.
  size_t k = 0;
  while (at < n && k < 31 && p[at] != 0 && std::strchr("+-.0123456789Ee", p[at])) buf[k++] = char(p[at++]);
  if (k == 0) return false;
  buf[k] = 0;
  char* end = nullptr;
  const double v = std::strtod(buf, &end);
  if (end == buf || !std::isfinite(v)) return false;
  out = static_cast<float>(v);
  // A value such as 1e39 is finite as a double but not as a float, so the range is checked again.
  return std::isfinite(out);
}

// "hdrgm:Name" as an attribute (one value) or as an element holding one value or an
// rdf:Seq of three; the count of values read (0, 1 or 3).
int XmpValues(const uint8_t* p, size_t n, const char* name, float out[3]) {
  const std::string key = std::string("hdrgm:") + name;
  // Goes through the occurrences of the name until one is neither a closing tag nor the start of a
  // longer name; that one decides the result, even when its number cannot be read.
  for (size_t at = FindText(p, n, key.c_str(), 0); at < n; at = FindText(p, n, key.c_str(), at + 1)) {
    if (at > 0 && p[at - 1] == '/') continue;  // a closing tag
    size_t i = at + key.size();
    if (i < n && p[i] != '=' && p[i] != '>' && p[i] != ' ') continue;  // a longer name
    while (i < n && (p[i] == ' ' || p[i] == '=' || p[i] == '"' || p[i] == '\'' || p[i] == '>')) ++i;
    if (i < n && p[i] != '<') return ParseNumber(p, n, i, out[0]) ? 1 : 0;
    // The closing tag bounds the search, so list entries of a following property are not counted
    // as this one's.
    const std::string close = "</" + key;
    const size_t stop = FindText(p, n, close.c_str(), i);
    int count = 0;
    for (size_t li = FindText(p, stop, "<rdf:li", i); li < stop && count < 3; li = FindText(p, stop, "<rdf:li", li + 1)) {
      size_t v = FindText(p, stop, ">", li);
      if (v >= stop) break;
      ++v;
      if (!ParseNumber(p, stop, v, out[count])) return 0;
      ++count;
    }
    if (count == 1 || count == 3) return count;
    // An element whose text is the number.
    size_t v = i;
    return ParseNumber(p, stop, v, out[0]) ? 1 : 0;
  }
  return 0;
}

// Spreads a single value over the three channels: 3.5 becomes 3.5, 3.5, 3.5. A value that is
// absent or unreadable gives the default, and fails the call only when it is required.
bool XmpChannels(const uint8_t* p, size_t n, const char* name, float def, bool required, float out[3]) {
  float v[3];
  const int c = XmpValues(p, n, name, v);
  if (c == 0) {
    out[0] = out[1] = out[2] = def;
    return !required;
  }
  for (int k = 0; k < 3; ++k) out[k] = v[c == 3 ? k : 0];
  return true;
}

bool ReadHdrgmXmp(const uint8_t* p, size_t n, IsoGainMapMetadata& m, bool* baseIsHdr) {
  if (!Contains(p, n, kHdrgmNs)) return false;
  float hmin[3], hmax[3];
  if (!XmpChannels(p, n, "GainMapMin", 0.0f, false, m.gainMapMin) ||
      !XmpChannels(p, n, "GainMapMax", 0.0f, true, m.gainMapMax) ||
      !XmpChannels(p, n, "Gamma", 1.0f, false, m.gainMapGamma) ||
      !XmpChannels(p, n, "OffsetSDR", 1.0f / 64, false, m.baseOffset) ||
      !XmpChannels(p, n, "OffsetHDR", 1.0f / 64, false, m.alternateOffset) ||
      !XmpChannels(p, n, "HDRCapacityMin", 0.0f, false, hmin) ||
      !XmpChannels(p, n, "HDRCapacityMax", 0.0f, true, hmax))
    return false;
  // Written as a negation so that zero, negative values and NaN are all refused.
  for (float g : m.gainMapGamma)
    if (!(g > 0)) return false;
  // The headrooms are single numbers, so only the first channel is used.
  m.baseHdrHeadroom = hmin[0];
  m.alternateHdrHeadroom = hmax[0];
  m.useBaseColorSpace = true;
  // The name takes 24 of the 40 bytes, leaving 16 for the separator, the quote and the value.
  // FindText returns its end bound when nothing is found, hence the comparison with that bound.
  const size_t at = FindText(p, n, "hdrgm:BaseRenditionIsHDR", 0);
  *baseIsHdr = at < n && FindText(p, std::min(n, at + 40), "True", at) < std::min(n, at + 40);
  return true;
}

// The gain-map image of an Ultra HDR file: its place and parameters.
struct UltraHdrMap {
  MpfImage image;
  IsoGainMapMetadata meta;
  bool baseIsHdr = false;
};

bool LocateUltraHdrMap(const uint8_t* data, size_t size, UltraHdrMap& out) {
  std::vector<MpfImage> images;
  if (!ListMpfImages(data, size, images)) return false;
  JpegAppSegments primary;
  ScanJpegAppSegments(data, size, 0, std::min<size_t>(size, 1048576), primary);
  const uint8_t* iso = nullptr;
  size_t isoLen = 0;
  // In the primary image the segment's presence is enough; its content is not parsed here.
  const bool primaryIso = FindIsoSegment(data, size, &iso, &isoLen);
  const bool primaryXmp = primary.xmpOffset && Contains(data + primary.xmpOffset, primary.xmpLength, kHdrgmNs);
  if (!primaryIso && !primaryXmp) return false;
  // Entry 0 is passed over as the primary image; the first later entry with readable parameters
  // wins.
  for (size_t i = 1; i < images.size(); ++i) {
    const MpfImage& im = images[i];
    if (im.size <= 63 || data[im.offset] != 0xFF || data[im.offset + 1] != 0xD8) continue;
    IsoGainMapMetadata meta;
    bool baseIsHdr = false;
    if (ReadUltraHdrGainMapMetadata(data + im.offset, im.size, meta, &baseIsHdr)) {
      out = {im, meta, baseIsHdr};
      return true;
    }
  }
  return false;
}

// A code for the log line only: 1 for Display P3, 2 for BT.2020, 0 for anything else or no matrix.
// The tolerance of 0.02 per element absorbs the rounding in profiles.
int GamutCode(const Mat3* m) {
  if (!m) return 0;
  auto near = [&](const Mat3* ref) {
    if (!ref) return false;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (std::fabs(m->m[r][c] - ref->m[r][c]) > 0.02f) return false;
    return true;
  };
  if (near(CicpGamutMatrix(12))) return 1;
  if (near(CicpGamutMatrix(9))) return 2;
  return 0;
}

}  // namespace

// ISO parameters take precedence; XMP is tried when the segment is absent or does not parse. The
// metadata in `out` is written only on success, while the flag is reset at once.
bool ReadUltraHdrGainMapMetadata(const uint8_t* data, size_t size, IsoGainMapMetadata& out, bool* baseIsHdr) {
  *baseIsHdr = false;
  const uint8_t* iso = nullptr;
  size_t isoLen = 0;
  if (FindIsoSegment(data, size, &iso, &isoLen)) {
    IsoGainMapMetadata m;
    if (ParseIsoGainMapMetadata(iso, isoLen, m)) {
      // The ISO form is judged by its headrooms: a base with more headroom than the alternate is
      // the HDR rendition.
      out = m;
      *baseIsHdr = m.baseHdrHeadroom > m.alternateHdrHeadroom;
      return true;
    }
  }
  JpegAppSegments seg;
  ScanJpegAppSegments(data, size, 0, std::min<size_t>(size, 262144), seg);
  if (seg.xmpOffset == 0) return false;
  IsoGainMapMetadata m;
  if (!ReadHdrgmXmp(data + seg.xmpOffset, seg.xmpLength, m, baseIsHdr)) return false;
  out = m;
  return true;
}

// Also true for a file whose base is the HDR rendition, which DecodeUltraHdr refuses.
bool IsUltraHdrJpeg(const uint8_t* data, uint64_t size) {
  UltraHdrMap map;
  return data && size <= SIZE_MAX && LocateUltraHdrMap(data, static_cast<size_t>(size), map);
}

// The image must arrive with its pixels allocated and its size set, since the base and the map are
// decoded into images of their own.
bool DecodeUltraHdr(const uint8_t* data, uint64_t size64, ImageData& image, float boost, const CancelToken* cancel) {
  if (!data || size64 == 0 || size64 > SIZE_MAX || !image.pixels || image.width == 0 || image.height == 0) return false;
  if (IsCancelled(cancel)) return false;
  const size_t size = static_cast<size_t>(size64);
  const double t0 = perf::NowMs();
  UltraHdrMap map;
  if (!LocateUltraHdrMap(data, size, map)) {
    perf::Log("hdr", "uhdr FAIL %s code=%d %s", "probe", 1, "no gain-map image");
    return false;
  }
  if (map.baseIsHdr) {
    perf::Log("hdr", "uhdr FAIL %s code=%d %s", "probe", 2, "HDR base rendition");
    return false;
  }
  if (IsCancelled(cancel)) return false;
  ImageData base, gainImg;
  {
    JpegTurboDecoder d;
    if (!d.DecodeMemory(data, size, 0, 0, ScaleMode::Cover, base, cancel)) {
      // A cancelled decode returns false without a failure line in the log.
      if (!IsCancelled(cancel)) perf::Log("hdr", "uhdr FAIL %s code=%d %s", "decode", -1, "base image");
      return false;
    }
  }
  if (base.width == 0 || base.height == 0 || base.width > kMaxSide || base.height > kMaxSide) {
    perf::Log("hdr", "uhdr skip size %ux%u (>16384)", base.width, base.height);
    return false;
  }
  {
    JpegTurboDecoder d;
    if (!d.DecodeMemory(data + map.image.offset, map.image.size, 0, 0, ScaleMode::Cover, gainImg, cancel)) {
      if (!IsCancelled(cancel)) perf::Log("hdr", "uhdr FAIL %s code=%d %s", "decode", -1, "gain-map image");
      return false;
    }
  }
  if (gainImg.width == 0 || gainImg.height == 0 || gainImg.width > kMaxSide || gainImg.height > kMaxSide) {
    perf::Log("hdr", "uhdr skip size %ux%u (>16384)", gainImg.width, gainImg.height);
    return false;
  }
  // The gain samples as 1 (grey) or 3 (colour) channels in R, G, B order.
  const uint32_t gw = gainImg.width, gh = gainImg.height;
  // One pixel with unequal colours is enough to make the whole map three channels.
  bool grey = true;
  for (uint32_t y = 0; y < gh && grey; ++y) {
    const uint8_t* r = gainImg.pixels.get() + size_t(y) * gainImg.stride;
    for (uint32_t x = 0; x < gw; ++x)
      if (r[x * 4] != r[x * 4 + 1] || r[x * 4] != r[x * 4 + 2]) {
        grey = false;
        break;
      }
  }
  const uint32_t ch = grey ? 1 : 3;
  std::vector<uint8_t> samples;
  try {
    // Rows are packed without padding: a 1008 x 756 map takes 762048 bytes when grey and 2286144
    // in colour.
    samples.resize(size_t(gw) * gh * ch);
  } catch (...) {
    return false;
  }
  for (uint32_t y = 0; y < gh; ++y) {
    const uint8_t* r = gainImg.pixels.get() + size_t(y) * gainImg.stride;
    uint8_t* o = samples.data() + size_t(y) * gw * ch;
    for (uint32_t x = 0; x < gw; ++x) {
      if (grey) {
        o[x] = r[x * 4];
      } else {
        // The decoded pixels are in B, G, R, A order, so red is taken from byte 2 and blue from
        // byte 0.
        o[x * 3] = r[x * 4 + 2];
        o[x * 3 + 1] = r[x * 4 + 1];
        o[x * 3 + 2] = r[x * 4];
      }
    }
  }
  // The samples are copied by now, so the decoded map is let go before the gain is applied.
  gainImg = ImageData{};
  GainMapPlane plane;
  // The plane only points into `samples`, which must outlive the ApplyIsoGainMap call.
  plane.pixels = samples.data();
  plane.stride = size_t(gw) * ch;
  plane.width = gw;
  plane.height = gh;
  plane.channels = ch;
  plane.depth = 8;
  const std::vector<uint8_t> icc = ExtractJpegIccProfile(data, size);
  float lin[256];
  IccRedTrcTable(icc.empty() ? nullptr : icc.data(), icc.size(), lin);
  Mat3 m;
  const bool haveMatrix = !icc.empty() && IccToLinearSrgbMatrix(icc.data(), icc.size(), m);
  float matrix[9];
  // Row by row: i = 5 reads m[1][2]. The copy is passed on only when the profile gave a matrix.
  for (int i = 0; i < 9; ++i) matrix[i] = m.m[i / 3][i % 3];
  // A boost below 1 counts as 1, and so does NaN, because std::max keeps its first argument when
  // the comparison fails.
  const float roll = std::max(1.0f, boost);
  const bool ok = ApplyIsoGainMap(image, base.pixels.get(), base.width, base.height, int32_t(base.stride), lin,
                                  haveMatrix ? matrix : nullptr, false, false, plane, map.meta, roll, "uhdr", cancel);
  perf::Log("hdr", "uhdr %ux%u cg=%d roll<=%.2f %.1fms ok=%d", base.width, base.height,
            GamutCode(haveMatrix ? &m : nullptr), roll, perf::NowMs() - t0, ok ? 1 : 0);
  return ok;
}

}  // namespace vrellcore
