/*
 * Turns the surface bytes of a DDS texture into 8-bit BGRA. A selector first fills a DdsFormat
 * from a DXGI value or a FourCC, leaving it in one of four states: block-compressed, plain float,
 * packed float or integer. SurfaceBytes and ConvertToBgra then branch on that state. Float data
 * and BC6H pass row by row through a scratch buffer of RGBA floats and are tone mapped, while
 * integer rows and the other block kinds go straight to bytes. The cube path sizes one face with
 * its mip levels, then calls ConvertToBgra six times into one shared canvas. Output stays straight
 * alpha until the cube path premultiplies it at the end.
 */
#include "core/decode/dds_format.h"

#include <libyuv/planar_functions.h>

#include <cmath>
#include <cstring>
#include <new>

#include "core/base/perf_log.h"
#include "core/decode/hdr_tonemap.h"

namespace vrellcore {

namespace {

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Maps signed normalized -127..127 onto 0..255 with rounding. The stored -128 is clamped to -127
// first, because both mean -1.0 and the sum would otherwise go negative. Zero lands on (127 * 255
// + 127) / 254 = 128.
uint8_t S8(uint32_t stored) {
  int32_t v = static_cast<int8_t>(stored);
  if (v < -127) v = -127;
  return static_cast<uint8_t>(((v + 127) * 255 + 127) / 254);
}
// Same mapping as S8 for 16 bits: -32768 is folded into -32767, which gives 0, while 0 gives 128
// and 32767 gives 255.
uint8_t S16(uint32_t stored) {
  int32_t v = static_cast<int16_t>(stored);
  if (v < -32767) v = -32767;
  return static_cast<uint8_t>(((v + 32767) * 255 + 32767) / 65534);
}
// Keeps the top byte without rounding, so 0x80FF becomes 0x80.
uint8_t Hi(uint32_t v16) { return static_cast<uint8_t>(v16 >> 8); }
// Bits4, Bits5 and Bits6 widen an n-bit value with rounding, so that the largest input reaches
// exactly 255; a plain shift would leave full white at 248 for 5 bits. For example 16 of 31 gives
// (4080 + 15) / 31 = 132. The argument must already be masked to its width.
uint8_t Bits5(uint32_t v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }
uint8_t Bits6(uint32_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
uint8_t Bits4(uint32_t v) { return static_cast<uint8_t>((v * 255 + 7) / 15); }

// Tone maps width RGBA floats into straight BGRA; floatAlpha applies the float formats'
// alpha rule, otherwise alpha is 255.
void ToneMapRow(const float* row, uint32_t width, uint8_t* dst, bool floatAlpha, bool& sawAlpha) {
  for (uint32_t x = 0; x < width; ++x, dst += 4) {
    const float* s = row + static_cast<size_t>(x) * 4;
    ToneMapPixelToSdr(s[0], s[1], s[2], dst);
    uint8_t a = 255;
    if (floatAlpha) {
      const float v = s[3];
      // NaN and both infinities become transparent. The test has to come before the cast, since
      // converting a NaN or an out-of-range float to an integer is undefined.
      if (!std::isfinite(v) || v < 0)
        a = 0;
      else if (v > 1)
        a = 255;
      else
        a = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
    dst[3] = a;
    // The flag only accumulates: it is raised by a pixel that is not opaque and never cleared
    // here, so one variable can serve all rows of a surface.
    sawAlpha |= a != 255;
  }
}

}  // namespace

// Zero doubles as the answer "not an integer format", which SelectDxgiFormat relies on to reject a
// value. A value added here also needs a case in ConvertDdsRow, or its pixels come out opaque
// black.
uint32_t DdsIntegerBytesPerPixel(uint32_t dxgi) {
  switch (dxgi) {
    case 11: case 13: return 8;
    case 23: case 24: case 27: case 28: case 29: case 31: case 35: case 37: return 4;
    case 49: case 51: case 56: case 58: return 2;
    case 61: case 63: case 65: return 1;
    case 85: case 86: case 115: return 2;
    case 87: case 88: case 90: case 91: case 92: case 93: return 4;
    default: return 0;
  }
}

bool SelectDxgiFormat(uint32_t dxgi, DdsFormat& f) {
  // Clearing first keeps the states exclusive when f is reused, and after a false return f
  // describes no format, so its SurfaceBytes is 0.
  f = DdsFormat{};
  auto flt = [&](uint32_t c, uint32_t b) {
    f.components = c;
    f.bytesPerComponent = b;
    return true;
  };
  auto blk = [&](DdsBlockKind k) {
    f.blockKind = k;
    return true;
  };
  switch (dxgi) {
    case 2: return flt(4, 4);
    case 6: return flt(3, 4);
    case 10: return flt(4, 2);
    case 16: return flt(2, 4);
    case 34: return flt(2, 2);
    case 41: return flt(1, 4);
    case 54: return flt(1, 2);
    // Packed floats leave components at 0, so IsFloat() is false for them; bytesPerPixel is what
    // SurfaceBytes uses, and dxgiFormat tells the row reader which of the two layouts to unpack.
    case 26: case 67:
      f.dxgiFormat = dxgi;
      f.bytesPerPixel = 4;
      f.packedFloat = true;
      return true;
    case 70: case 71: case 72: return blk(DdsBlockKind::Bc1);
    case 73: case 74: case 75: return blk(DdsBlockKind::Bc2);
    case 76: case 77: case 78: return blk(DdsBlockKind::Bc3);
    case 79: case 80: return blk(DdsBlockKind::Bc4Unorm);
    case 81: return blk(DdsBlockKind::Bc4Snorm);
    case 82: case 83: return blk(DdsBlockKind::Bc5Unorm);
    case 84: return blk(DdsBlockKind::Bc5Snorm);
    case 94: case 95: return blk(DdsBlockKind::Bc6hUf16);
    case 96: return blk(DdsBlockKind::Bc6hSf16);
    case 97: case 98: case 99: return blk(DdsBlockKind::Bc7);
    default: break;
  }
  const uint32_t bpp = DdsIntegerBytesPerPixel(dxgi);
  if (!bpp) return false;
  f.dxgiFormat = dxgi;
  f.bytesPerPixel = bpp;
  return true;
}

bool SelectLegacyFourCc(uint32_t fourCc, DdsFormat& f) {
  f = DdsFormat{};
  switch (fourCc) {
    // These six codes are small plain numbers, not character tags. They give the same layouts as
    // DXGI 54, 34, 10, 41, 16 and 2 in SelectDxgiFormat.
    case 111: f.components = 1; f.bytesPerComponent = 2; return true;
    case 112: f.components = 2; f.bytesPerComponent = 2; return true;
    case 113: f.components = 4; f.bytesPerComponent = 2; return true;
    case 114: f.components = 1; f.bytesPerComponent = 4; return true;
    case 115: f.components = 2; f.bytesPerComponent = 4; return true;
    case 116: f.components = 4; f.bytesPerComponent = 4; return true;
    case 0x31495441: case 0x55344342: f.blockKind = DdsBlockKind::Bc4Unorm; return true;
    case 0x53344342: f.blockKind = DdsBlockKind::Bc4Snorm; return true;
    case 0x32495441: case 0x55354342: f.blockKind = DdsBlockKind::Bc5Unorm; return true;
    case 0x53354342: f.blockKind = DdsBlockKind::Bc5Snorm; return true;
    default: return false;
  }
}

uint64_t DdsFormat::SurfaceBytes(uint64_t w, uint64_t h) const {
  // Partial blocks count as whole ones: a 5 x 5 surface takes 2 x 2 blocks, and a 1 x 1 mip level
  // still takes one full block.
  if (IsBlock()) return ((w + 3) / 4) * ((h + 3) / 4) * BcBlockBytes(blockKind);
  if (IsFloat()) return w * h * components * bytesPerComponent;
  return w * h * bytesPerPixel;
}

void ConvertDdsRow(uint32_t fmt, const uint8_t* src, uint32_t bpp, uint32_t width, uint8_t* d, bool* sawAlpha) {
  bool alpha = false;
  for (uint32_t x = 0; x < width; ++x, src += bpp, d += 4) {
    // Channels that a format lacks keep these defaults, so two-channel formats show blue as 0 and
    // formats without alpha come out opaque.
    uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (fmt) {
      case 11: r = Hi(Le16(src)); g = Hi(Le16(src + 2)); b = Hi(Le16(src + 4)); a = Hi(Le16(src + 6)); break;
      case 13: r = S16(Le16(src)); g = S16(Le16(src + 2)); b = S16(Le16(src + 4)); a = S16(Le16(src + 6)); break;
      case 23: case 24: {
        const uint32_t v = Le32(src);
        // Red sits in the lowest ten bits. The 2-bit alpha at the top spreads to 0, 85, 170 and
        // 255.
        r = static_cast<uint8_t>(((v & 1023) * 255 + 511) / 1023);
        g = static_cast<uint8_t>((((v >> 10) & 1023) * 255 + 511) / 1023);
        b = static_cast<uint8_t>((((v >> 20) & 1023) * 255 + 511) / 1023);
        a = static_cast<uint8_t>(((v >> 30) * 255 + 1) / 3);
        break;
      }
      case 27: case 28: case 29: r = src[0]; g = src[1]; b = src[2]; a = src[3]; break;
      case 31: r = S8(src[0]); g = S8(src[1]); b = S8(src[2]); a = S8(src[3]); break;
      case 35: r = Hi(Le16(src)); g = Hi(Le16(src + 2)); break;
      case 37: r = S16(Le16(src)); g = S16(Le16(src + 2)); break;
      case 49: r = src[0]; g = src[1]; break;
      case 51: r = S8(src[0]); g = S8(src[1]); break;
      case 56: r = g = b = Hi(Le16(src)); break;
      case 58: r = g = b = S16(Le16(src)); break;
      case 61: case 65: r = g = b = src[0]; break;
      case 63: r = g = b = S8(src[0]); break;
      case 85: {
        const uint32_t v = Le16(src);
        b = Bits5(v & 31); g = Bits6((v >> 5) & 63); r = Bits5(v >> 11);
        break;
      }
      case 86: {
        const uint32_t v = Le16(src);
        // The single alpha bit is all or nothing, so it maps to 0 or 255 rather than going through
        // a scaler.
        b = Bits5(v & 31); g = Bits5((v >> 5) & 31); r = Bits5((v >> 10) & 31); a = (v & 0x8000) ? 255 : 0;
        break;
      }
      case 87: case 90: case 91: b = src[0]; g = src[1]; r = src[2]; a = src[3]; break;
      // The fourth byte is padding in these layouts and is not read, so alpha stays 255 whatever
      // it holds.
      case 88: case 92: case 93: b = src[0]; g = src[1]; r = src[2]; break;
      case 115: {
        const uint32_t v = Le16(src);
        b = Bits4(v & 15); g = Bits4((v >> 4) & 15); r = Bits4((v >> 8) & 15); a = Bits4(v >> 12);
        break;
      }
      default: r = g = b = 0; a = 255; break;
    }
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
    alpha |= a != 255;
  }
  // Written only to raise the flag, so a caller can pass the same variable for row after row. A
  // null sawAlpha is accepted.
  if (alpha && sawAlpha) *sawAlpha = true;
}

namespace {

// Decodes an unsigned float with a 5-bit exponent of bias 15 and no sign bit. Exponent 0 covers
// zero and the subnormals, which have no implied leading 1. Exponent 31 would be infinity or NaN;
// infinity becomes the largest finite value and NaN becomes 0, so tone mapping receives only
// finite numbers from here.
float SmallFloat(uint32_t mantissa, uint32_t exponent, uint32_t mantBits, float largest) {
  const float scale = static_cast<float>(1u << mantBits);
  if (exponent == 0) return mantissa / scale * std::ldexp(1.0f, -14);
  if (exponent == 31) return mantissa ? 0.0f : largest;
  return (1.0f + mantissa / scale) * std::ldexp(1.0f, static_cast<int>(exponent) - 15);
}

}  // namespace

// 65024 is (1 + 63/64) * 2^15, the largest finite value with 6 mantissa bits; with 5 bits, (1 +
// 31/32) * 2^15 gives 64512. As an example, bits 0x3C0 hold exponent 15 and mantissa 0, which is
// 1.0.
float Float11ToFloat(uint32_t bits) { return SmallFloat(bits & 63, (bits >> 6) & 31, 6, 65024.0f); }
float Float10ToFloat(uint32_t bits) { return SmallFloat(bits & 31, (bits >> 5) & 31, 5, 64512.0f); }

// The reader borrows px, which must stay valid while rows are read. False means the scratch row
// could not be allocated, and then no row may be read.
bool DdsPackedFloatRows::Init(const uint8_t* px, uint32_t w, uint32_t format) {
  pixels = px;
  width = w;
  dxgiFormat = format;
  rowStride = static_cast<uint64_t>(w) * 4;
  row.reset(new (std::nothrow) float[static_cast<size_t>(w) * 4]);
  return row != nullptr;
}

// Borrows px like the packed reader. The half table is fetched even for 32-bit components, where
// ReadDdsFloatRow does not use it.
bool DdsFloatRows::Init(const uint8_t* px, uint32_t w, const DdsFormat& f) {
  pixels = px;
  width = w;
  components = f.components;
  bytesPerComponent = f.bytesPerComponent;
  rowStride = static_cast<uint64_t>(w) * components * bytesPerComponent;
  half = HalfToFloatTable();
  row.reset(new (std::nothrow) float[static_cast<size_t>(w) * 4]);
  return row != nullptr;
}

// The returned pointer is the reader's own scratch row, so the next call overwrites it. Neither y
// nor the source size is checked here; the caller has to keep them in range.
const float* ReadDdsPackedFloatRow(DdsPackedFloatRows* r, uint32_t y) {
  const uint8_t* s = r->pixels + r->rowStride * y;
  float* d = r->row.get();
  for (uint32_t x = 0; x < r->width; ++x, s += 4, d += 4) {
    const uint32_t v = Le32(s);
    if (r->dxgiFormat == 26) {
      d[0] = Float11ToFloat(v & 0x7FF);
      d[1] = Float11ToFloat((v >> 11) & 0x7FF);
      d[2] = Float10ToFloat(v >> 22);
    } else {
      // Three 9-bit mantissas share the exponent in the top 5 bits. The 24 is the bias of 15 plus
      // the 9 mantissa bits, since the mantissas have no implied leading 1: exponent 16 with
      // mantissa 256 gives 256 * 2^-8 = 1.0.
      const float scale = std::ldexp(1.0f, static_cast<int>(v >> 27) - 24);
      d[0] = (v & 511) * scale;
      d[1] = ((v >> 9) & 511) * scale;
      d[2] = ((v >> 18) & 511) * scale;
    }
    d[3] = 1.0f;
  }
  return r->row.get();
}

const float* ReadDdsFloatRow(DdsFloatRows* r, uint32_t y) {
  const uint8_t* s = r->pixels + r->rowStride * y;
  float* d = r->row.get();
  for (uint32_t x = 0; x < r->width; ++x, d += 4) {
    // Missing components keep these values, so a one-component texture becomes red only and alpha
    // is 1 unless the file supplies a fourth component.
    d[0] = d[1] = d[2] = 0.0f;
    d[3] = 1.0f;
    for (uint32_t c = 0; c < r->components; ++c, s += r->bytesPerComponent) {
      if (r->bytesPerComponent == 2) {
        d[c] = r->half[Le16(s)];
      } else {
        const uint32_t bits = Le32(s);
        // Copies the bit pattern instead of casting the pointer, because the source may be
        // unaligned. NaN and infinity pass through unchanged here.
        std::memcpy(&d[c], &bits, 4);
      }
    }
  }
  return r->row.get();
}

bool DdsFormat::ConvertToBgra(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t dstStride,
                              uint32_t x, uint32_t y, bool* sawAlpha, const CancelToken* cancel) const {
  // Start of an output row inside the canvas, with (x, y) as the top-left pixel of this surface.
  // The arithmetic is done in size_t so large canvases do not wrap at 32 bits.
  auto at = [&](uint32_t row) { return dst + static_cast<size_t>(y + row) * dstStride + static_cast<size_t>(x) * 4; };
  bool alpha = false;
  // BC6H is the one block family holding HDR values, so it is kept out of this direct route and
  // tone mapped below.
  if (IsBlock() && blockKind != DdsBlockKind::Bc6hUf16 && blockKind != DdsBlockKind::Bc6hSf16)
    return DecodeBcRegionToBgra(blockKind, src, width, height, dst, dstStride, x, y, sawAlpha, cancel);
  if (IsBlock()) {
    Bc6hRowCache rows(src, width, height, blockKind == DdsBlockKind::Bc6hSf16);
    if (!rows.Valid()) return false;
    for (uint32_t r = 0; r < height; ++r) {
      // Cancellation is polled once every 64 rows to keep its cost low. A false return can leave
      // the canvas partly written, with *sawAlpha untouched.
      if (r % 64 == 0 && IsCancelled(cancel)) return false;
      ToneMapRow(rows.Row(r), width, at(r), false, alpha);
    }
  } else if (packedFloat) {
    DdsPackedFloatRows rows;
    if (!rows.Init(src, width, dxgiFormat)) return false;
    for (uint32_t r = 0; r < height; ++r) {
      if (r % 64 == 0 && IsCancelled(cancel)) return false;
      ToneMapRow(ReadDdsPackedFloatRow(&rows, r), width, at(r), false, alpha);
    }
  } else if (IsFloat()) {
    DdsFloatRows rows;
    if (!rows.Init(src, width, *this)) return false;
    for (uint32_t r = 0; r < height; ++r) {
      if (r % 64 == 0 && IsCancelled(cancel)) return false;
      ToneMapRow(ReadDdsFloatRow(&rows, r), width, at(r), true, alpha);
    }
  } else {
    const uint64_t srcStride = static_cast<uint64_t>(width) * bytesPerPixel;
    for (uint32_t r = 0; r < height; ++r) {
      if (r % 64 == 0 && IsCancelled(cancel)) return false;
      ConvertDdsRow(dxgiFormat, src + srcStride * r, bytesPerPixel, width, at(r), &alpha);
    }
  }
  if (alpha && sawAlpha) *sawAlpha = true;
  return true;
}

bool DecodeDdsCubeCross(const DdsFormat& format, const uint8_t* data, uint64_t size, uint32_t faceWidth,
                        uint32_t faceHeight, uint32_t mipCount, ImageData& out, double* convertMs,
                        const CancelToken* cancel) {
  // The width limit keeps the canvas stride, 16 bytes per face pixel across, within 32 bits: 16 *
  // 0x0FFFFFFF is 0xFFFFFFF0.
  if (!data || faceWidth > 0x0FFFFFFFu || faceHeight > 0x15555555u || mipCount < 1) return false;
  uint64_t sum = 0;
  uint64_t w = faceWidth, h = faceHeight;
  for (uint32_t level = 0; level < mipCount; ++level) {
    sum += format.SurfaceBytes(w, h);
    // The chain ends at 1 x 1, so an exaggerated mipCount neither adds bytes nor prolongs the
    // loop. A 4 x 4 face at 4 bytes per pixel with three levels takes 64 + 16 + 4 = 84 bytes, and
    // the faces then start at 0, 84, 168 and so on.
    if (w == 1 && h == 1) break;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  // Dividing the size instead of multiplying sum by six avoids overflow, and it proves that all
  // six faces lie inside the data.
  if (sum == 0 || size / 6 < sum) return false;
  const uint64_t cw = 4ull * faceWidth, ch = 3ull * faceHeight;
  if (cw > kMaxImageSide || ch > kMaxImageSide || !ImageSizeAllowed(cw, ch)) return false;
  const uint64_t stride = cw * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(stride * ch);
  if (!px) return false;
  // Six of the twelve cells receive no face and must stay transparent black.
  std::memset(px.get(), 0, stride * ch);
  // Column and row of each face in file order, which for DDS is +X, -X, +Y, -Y, +Z, -Z. With
  // 256-pixel faces the first one lands at (512, 256), and +Z sits at the crossing.
  static constexpr uint32_t kCell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
  const double t0 = perf::NowMs();
  bool alpha = false;
  for (uint32_t i = 0; i < 6; ++i) {
    if (IsCancelled(cancel)) return false;
    if (!format.ConvertToBgra(data + i * sum, faceWidth, faceHeight, px.get(), static_cast<uint32_t>(stride),
                              kCell[i][0] * faceWidth, kCell[i][1] * faceHeight, &alpha, cancel))
      return false;
  }
  // Premultiplies the whole canvas in place, once, after the last face. Skipping it for opaque
  // faces is correct because the empty cells are all zero, which premultiplying would not change.
  if (alpha)
    libyuv::ARGBAttenuate(px.get(), static_cast<int>(stride), px.get(), static_cast<int>(stride),
                          static_cast<int>(cw), static_cast<int>(ch));
  if (convertMs) *convertMs = perf::NowMs() - t0;
  // The output is filled only from here on, so a failed or cancelled decode leaves out as it was.
  out.pixels = std::move(px);
  out.width = out.srcWidth = static_cast<uint32_t>(cw);
  out.height = out.srcHeight = static_cast<uint32_t>(ch);
  out.stride = static_cast<uint32_t>(stride);
  out.orientation = 1;
  out.animated = false;
  return true;
}

}  // namespace vrellcore
