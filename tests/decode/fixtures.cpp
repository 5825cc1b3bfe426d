/*
 * Builds decoder inputs in memory, so the tests need no sample files. MakeJpeg and MakeCmykJpeg
 * encode a picture; ExifPayload and IccChunks produce segment bodies, which InsertSegment wraps
 * with marker and length and places in a JPEG. The profile builders each hand an open Little CMS
 * handle to Save, which turns it into bytes and closes it. No state is shared between calls, and
 * WriteFile is the one function that touches the disk.
 */
#include "tests/decode/fixtures.h"

#include <lcms2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixtures {

Bytes MakeJpeg(int w, int h, int quality, int subsamp, bool progressive) {
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &src[(static_cast<size_t>(y) * w + x) * 4];
      // Blue rises from 0 to 255 across the width; the divisor falls back to 1 so that a one-pixel
      // width does not divide by zero.
      p[0] = static_cast<uint8_t>((x * 255) / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>((y * 255) / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(((x + y) * 7) & 0xFF);
      p[3] = 255;
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int flags = TJFLAG_FASTDCT | (progressive ? TJFLAG_PROGRESSIVE : 0);
  if (tjCompress2(tj, src.data(), w, w * 4, h, TJPF_BGRA, &out, &outSize, subsamp < 0 ? TJSAMP_420 : subsamp, quality,
                  flags) != 0) {
    tjDestroy(tj);
    throw std::runtime_error(tjGetErrorStr2(nullptr));
  }
  // The bytes are copied out before tjFree, because TurboJPEG allocated the output buffer.
  Bytes r(out, out + outSize);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

Bytes MakeCmykJpeg(int w, int h) {
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4, 0x40);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (tjCompress2(tj, src.data(), w, w * 4, h, TJPF_CMYK, &out, &outSize, TJSAMP_444, 90, 0) != 0) {
    tjDestroy(tj);
    throw std::runtime_error("cmyk encode");
  }
  Bytes r(out, out + outSize);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

// The new segment goes directly after the first two bytes, so with repeated calls the segment
// inserted last comes first in the file.
Bytes InsertSegment(const Bytes& jpeg, uint8_t marker, const Bytes& payload) {
  Bytes r(jpeg.begin(), jpeg.begin() + 2);
  // The length field counts its own two bytes but not the marker. It is 16 bits wide, so a payload
  // may hold at most 65533 bytes.
  const size_t len = payload.size() + 2;
  r.push_back(0xFF);
  r.push_back(marker);
  r.push_back(static_cast<uint8_t>(len >> 8));
  r.push_back(static_cast<uint8_t>(len & 0xFF));
  r.insert(r.end(), payload.begin(), payload.end());
  r.insert(r.end(), jpeg.begin() + 2, jpeg.end());
  return r;
}

namespace {
void Put16(Bytes& b, bool be, uint32_t v) {
  if (be) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  } else {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
}
void Put32(Bytes& b, bool be, uint32_t v) {
  if (be) {
    Put16(b, true, v >> 16);
    Put16(b, true, v & 0xFFFF);
  } else {
    Put16(b, false, v & 0xFFFF);
    Put16(b, false, v >> 16);
  }
}
void Entry(Bytes& b, bool be, uint16_t tag, uint16_t type, uint32_t count, uint32_t value, bool shortValue) {
  Put16(b, be, tag);
  Put16(b, be, type);
  Put32(b, be, count);
  // A short sits in the first two bytes of the four-byte value field in either byte order:
  // big-endian 6 is 00 06 00 00, not 00 00 00 06.
  if (shortValue) {
    Put16(b, be, value);
    Put16(b, be, 0);
  } else {
    Put32(b, be, value);
  }
}
}  // namespace

Bytes ExifPayload(bool be, int orientation, const Bytes& thumbnail) {
  Bytes t;
  t.push_back(be ? 'M' : 'I');
  t.push_back(be ? 'M' : 'I');
  Put16(t, be, 42);
  Put32(t, be, 8);
  const uint16_t n0 = orientation ? 1 : 0;
  Put16(t, be, n0);
  if (orientation) Entry(t, be, 0x0112, 3, 1, static_cast<uint32_t>(orientation), true);
  // Remembers where the link to the next directory sits. It stays 0, ending the chain, unless a
  // thumbnail follows.
  const size_t nextPos = t.size();
  Put32(t, be, 0);
  if (!thumbnail.empty()) {
    const uint32_t ifd1 = static_cast<uint32_t>(t.size());
    t[nextPos + 0] = 0;  // patched below
    Bytes patch;
    Put32(patch, be, ifd1);
    std::copy(patch.begin(), patch.end(), t.begin() + nextPos);
    Put16(t, be, 2);
    // Skips the entry count, two 12-byte entries and the closing link. With an orientation tag,
    // ifd1 is 26 and the thumbnail starts at 56. Offsets count from the TIFF header, which is why
    // the Exif prefix is added only at the end.
    const uint32_t thumbAt = ifd1 + 2 + 24 + 4;
    Entry(t, be, 0x0201, 4, 1, thumbAt, false);
    Entry(t, be, 0x0202, 4, 1, static_cast<uint32_t>(thumbnail.size()), false);
    Put32(t, be, 0);
    t.insert(t.end(), thumbnail.begin(), thumbnail.end());
  }
  static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  Bytes r(6 + t.size());
  std::memcpy(r.data(), kExif, 6);
  std::memcpy(r.data() + 6, t.data(), t.size());
  return r;
}

Bytes IccChunkPayload(const Bytes& part, int seq, int total) {
  Bytes r = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  r.push_back(static_cast<uint8_t>(seq));
  r.push_back(static_cast<uint8_t>(total));
  r.insert(r.end(), part.begin(), part.end());
  return r;
}

std::vector<Bytes> IccChunks(const Bytes& profile, int n) {
  std::vector<Bytes> r;
  // Rounds up so that n chunks cover the profile: 10 bytes in 4 chunks give 3, 3, 3 and 1. n must
  // be from 1 to 255, as the numbers are stored in single bytes.
  const size_t per = (profile.size() + n - 1) / n;
  for (int i = 0; i < n; ++i) {
    const size_t from = std::min(profile.size(), per * i), to = std::min(profile.size(), per * (i + 1));
    r.push_back(IccChunkPayload(Bytes(profile.begin() + from, profile.begin() + to), i + 1, n));
  }
  return r;
}

namespace {
Bytes Save(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  // The first call, without a buffer, only reports the size needed; the second fills the buffer.
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes b(n);
  cmsSaveProfileToMem(p, b.data(), &n);
  cmsCloseProfile(p);
  return b;
}
}  // namespace

Bytes SrgbProfile() { return Save(cmsCreate_sRGBProfile()); }

Bytes DisplayP3Profile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE prim = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // Parameters of the sRGB transfer curve: a power segment above 0.04045 and a straight line below
  // it.
  const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, p);
  // One curve serves all three channels, so it is freed once.
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE prof = cmsCreateRGBProfile(&white, &prim, curves);
  cmsFreeToneCurve(c);
  return Save(prof);
}

Bytes LinearRec2020Profile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE prim = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
  cmsToneCurve* c = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE prof = cmsCreateRGBProfile(&white, &prim, curves);
  cmsFreeToneCurve(c);
  return Save(prof);
}

Bytes GrayProfile() {
  cmsToneCurve* c = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE prof = cmsCreateGrayProfile(cmsD50_xyY(), c);
  cmsFreeToneCurve(c);
  return Save(prof);
}

std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& b) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("open " + path);
  // Empty input still leaves a zero-length file.
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace fixtures
