/*
 * Turns a DDS file in memory into an 8-bit BGRA picture. DecodeMemory serves headers with a
 * FourCC: it picks a format, checks the sizes, tries a cube map as a cross and otherwise decodes
 * the first surface; float formats may also get an HDR plane. DecodeBitMaskPixels serves
 * uncompressed files described by channel masks, which DecodeMemory turns down, so the two cover
 * separate kinds of header. Both return false on unsupported, truncated or cancelled input.
 */
#include "core/decode/dds_decoder.h"

#include <libyuv/planar_functions.h>

#include <algorithm>

#include "core/base/perf_log.h"
#include "core/decode/dds_format.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"

namespace vrellcore {

namespace {

constexpr uint32_t kDx10 = 0x30315844;
constexpr uint32_t kFlagAlphaOnly = 0x2, kFlagFourCc = 0x4, kFlagYuv = 0x200, kFlagLuminance = 0x20000,
                   kFlagBump = 0x80000;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The magic and the 124-byte header make 128 bytes, so once this passes, the callers can read
// fields below offset 128 without further size checks.
bool HeaderOk(const uint8_t* data, uint64_t size) {
  return data && size >= 128 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ' &&
         Le32(data + 4) == 124;
}

void Premultiply(uint8_t* px, uint32_t w, uint32_t h) {
  libyuv::ARGBAttenuate(px, static_cast<int>(w * 4), px, static_cast<int>(w * 4), static_cast<int>(w),
                        static_cast<int>(h));
}

void Fill(ImageData& out, std::shared_ptr<uint8_t[]> px, uint32_t w, uint32_t h) {
  out.pixels = std::move(px);
  out.width = out.srcWidth = w;
  out.height = out.srcHeight = h;
  out.stride = w * 4;
  out.orientation = 1;
  out.animated = false;
}

// The HDR plane is an extra to a picture already filled in: nothing is reported back, so the
// decode succeeds without it.
void AttachPlane(ImageData& out, uint32_t w, uint32_t h, HdrRowFn fn, void* ctx, const CancelToken* cancel) {
  if (!ThreadMayBuildHdr(cancel)) return;
  BuildHdrPlane(out, w, h, 4, fn, ctx, nullptr, hdrDecodeBoost.load(std::memory_order_relaxed), true, "hdr-dds",
                cancel);
}

const float* Bc6hRow(void* c, uint32_t y) { return Bc6hRowCache::ReadRow(c, y); }
const float* PackedRow(void* c, uint32_t y) { return ReadDdsPackedFloatRow(static_cast<DdsPackedFloatRows*>(c), y); }
const float* FloatRow(void* c, uint32_t y) { return ReadDdsFloatRow(static_cast<DdsFloatRows*>(c), y); }

}  // namespace

bool DdsDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t, uint32_t, ScaleMode, ImageData& out,
                              const CancelToken* cancel) {
  convertMs = 0;
  if (!HeaderOk(data, size)) return false;
  if (!(Le32(data + 80) & kFlagFourCc)) return false;
  const uint32_t height = Le32(data + 12), width = Le32(data + 16), mips = Le32(data + 28), caps2 = Le32(data + 112);
  const uint32_t fourCc = Le32(data + 84);
  DdsFormat fmt;
  bool cube = false;
  uint64_t offset = 128;
  if (fourCc == kDx10) {
    // The DX10 extension adds 20 bytes after the 128-byte header, so its pixels start at 148.
    if (size < 148) return false;
    const uint32_t dim = Le32(data + 132);
    if (dim != 0 && dim != 2 && dim != 3 && dim != 4) return false;
    cube = (Le32(data + 136) & 0x4) != 0;
    if (!SelectDxgiFormat(Le32(data + 128), fmt)) return false;
    offset = 148;
  } else {
    if (!SelectLegacyFourCc(fourCc, fmt)) return false;
    // Bit 0x200 marks a cube map and bits 0x400 to 0x8000 its six faces; a cube lacking a face is
    // treated as a flat picture.
    cube = (caps2 & 0xFE00) == 0xFE00;
  }
  if (!ImageSizeAllowed(width, height) || IsCancelled(cancel)) return false;
  const uint8_t* px = data + offset;
  const uint64_t avail = size - offset;
  if (cube) {
    const uint32_t mipCount = std::clamp<uint32_t>(mips, 1, 24);
    if (DecodeDdsCubeCross(fmt, px, avail, width, height, mipCount, out, &convertMs, cancel)) return true;
    // A cube that could not be laid out as a cross falls through, and its first surface is decoded
    // as a flat picture; a cancelled decode must stop here instead.
    if (IsCancelled(cancel)) return false;
  }
  if (avail < fmt.SurfaceBytes(width, height)) return false;
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 4;
  // BC6H is kept out of this branch because it carries float data: it goes through ConvertToBgra
  // and can then get an HDR plane below.
  if (fmt.IsBlock() && fmt.blockKind != DdsBlockKind::Bc6hUf16 && fmt.blockKind != DdsBlockKind::Bc6hSf16) {
    const double t0 = perf::NowMs();
    if (!DecodeBcImageToBgra(fmt.blockKind, px, width, height, out, cancel)) return false;
    convertMs = perf::NowMs() - t0;
    return true;
  }
  std::shared_ptr<uint8_t[]> dst = AllocatePixels(bytes);
  if (!dst) return false;
  const double t0 = perf::NowMs();
  bool alpha = false;
  if (!fmt.ConvertToBgra(px, width, height, dst.get(), width * 4, 0, 0, &alpha, cancel)) return false;
  if (alpha) Premultiply(dst.get(), width, height);
  convertMs = perf::NowMs() - t0;
  Fill(out, std::move(dst), width, height);
  if (fmt.IsBlock()) {
    Bc6hRowCache rows(px, width, height, fmt.blockKind == DdsBlockKind::Bc6hSf16);
    if (rows.Valid()) AttachPlane(out, width, height, Bc6hRow, &rows, cancel);
  } else if (fmt.packedFloat) {
    DdsPackedFloatRows rows;
    if (rows.Init(px, width, fmt.dxgiFormat)) AttachPlane(out, width, height, PackedRow, &rows, cancel);
  } else if (fmt.IsFloat()) {
    DdsFloatRows rows;
    if (rows.Init(px, width, fmt)) AttachPlane(out, width, height, FloatRow, &rows, cancel);
  }
  return true;
}

bool DdsDecoder::DecodeBitMaskPixels(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel) {
  if (!HeaderOk(data, size)) return false;
  const uint32_t flags = Le32(data + 80);
  if (flags & (kFlagFourCc | kFlagYuv | kFlagBump)) return false;
  const uint32_t bits = Le32(data + 88);
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const uint32_t masks[4] = {Le32(data + 92), Le32(data + 96), Le32(data + 100), Le32(data + 104)};
  const bool alphaOnly = (flags & kFlagAlphaOnly) && !masks[0] && !masks[1] && !masks[2];
  const bool luminance = (flags & kFlagLuminance) != 0;
  if (!alphaOnly && !masks[0] && !luminance) return false;
  const uint32_t height = Le32(data + 12), width = Le32(data + 16);
  if (!ImageSizeAllowed(width, height)) return false;
  const uint32_t bpp = bits / 8;
  // HeaderOk guarantees at least 128 bytes, so the subtraction cannot wrap. Rows are taken as
  // tightly packed, with no padding between them.
  if ((size - 128) < static_cast<uint64_t>(width) * height * bpp || IsCancelled(cancel)) return false;
  uint32_t shift[4], maxv[4];
  for (int c = 0; c < 4; ++c) {
    // __builtin_ctz is undefined for 0, hence the test. A red mask of 0xF800 gives shift 11 and
    // maximum 31.
    shift[c] = masks[c] ? static_cast<uint32_t>(__builtin_ctz(masks[c])) : 0;
    maxv[c] = masks[c] >> shift[c];
  }
  // Scales a channel to 0..255 with rounding: 16 of 31 becomes (4080 + 15) / 31 = 132. The 64-bit
  // value keeps v * 255 from overflowing under a wide mask.
  auto chan = [&](uint32_t pixel, int c) -> uint8_t {
    if (!masks[c] || !maxv[c]) return 0;
    const uint64_t v = (pixel & masks[c]) >> shift[c];
    return static_cast<uint8_t>((v * 255 + maxv[c] / 2) / maxv[c]);
  };
  std::shared_ptr<uint8_t[]> dst = AllocatePixels(static_cast<uint64_t>(width) * height * 4);
  if (!dst) return false;
  bool alpha = false;
  const uint8_t* s = data + 128;
  for (uint32_t y = 0; y < height; ++y) {
    if (y % 64 == 0 && IsCancelled(cancel)) return false;
    uint8_t* d = dst.get() + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, s += bpp, d += 4) {
      uint32_t p = 0;
      for (uint32_t i = 0; i < bpp; ++i) p |= static_cast<uint32_t>(s[i]) << (8 * i);
      uint8_t r, g, b, a = masks[3] ? chan(p, 3) : 255;
      if (alphaOnly) {
        // An alpha-only surface has no colour to show, so its alpha becomes an opaque grey level.
        r = g = b = chan(p, 3);
        a = 255;
      } else if (luminance) {
        r = g = b = chan(p, 0);
      } else {
        r = chan(p, 0);
        g = chan(p, 1);
        b = chan(p, 2);
      }
      d[0] = b;
      d[1] = g;
      d[2] = r;
      d[3] = a;
      // Stays false for a fully opaque picture, which then skips the premultiply pass.
      alpha |= a != 255;
    }
  }
  if (alpha) Premultiply(dst.get(), width, height);
  Fill(out, std::move(dst), width, height);
  return true;
}

}  // namespace vrellcore
