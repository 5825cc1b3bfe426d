#include "core/decode/png_decoder.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <spng.h>
#if PELLAVO_THUMBNAIL_BUILD
#include <png.h>

#include <csetjmp>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/image_budget.h"
#include "core/decode/png_reduce.h"
#include "core/decode/source.h"
#include "core/decode/spng_context.h"
#include "platform/imaging/png_data.h"
#include "platform/imaging/png_gamma.h"

namespace vrellcore {

namespace {

constexpr uint32_t kPngSideLimit = 100000;
// Ancillary chunks are capped so that an iCCP or zTXt bomb cannot grow without bound.
constexpr size_t kChunkSizeLimit = 16u << 20;
constexpr size_t kChunkCacheLimit = 64u << 20;
constexpr uint64_t kWorkAskAbove = 268435456ull;
constexpr uint64_t kWorkMax = 4563402752ull;
constexpr uint64_t kWorkReserve = 536870912ull;

uint64_t Be32(const uint8_t* p) { return (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3]; }

int ReadFromWindow(spng_ctx*, void* user, void* dest, size_t length) {
  return static_cast<PngInputWindow*>(user)->Read(static_cast<uint8_t*>(dest), length) ? 0 : SPNG_IO_EOF;
}

// Sets up a decoder over the window with explicit CRC handling and limits: a bad CRC in
// a critical chunk fails the decode, one in an ancillary chunk drops that chunk.
bool Open(SpngCtx& s, PngInputWindow& window, spng_ihdr& ihdr) {
  if (!s.ctx) return false;
  if (spng_set_crc_action(s.ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD) != 0) return false;
  if (spng_set_image_limits(s.ctx, kPngSideLimit, kPngSideLimit) != 0) return false;
  if (spng_set_chunk_limits(s.ctx, kChunkSizeLimit, kChunkCacheLimit) != 0) return false;
  if (spng_set_png_stream(s.ctx, ReadFromWindow, &window) != 0) return false;
  return spng_get_ihdr(s.ctx, &ihdr) == 0;
}

// libspng keeps a few scanlines of its own; very large ones are checked against memory
// the same way as a large work buffer.
bool WorkMemoryAllowed(uint64_t work, uint64_t pixelBytes) {
  if (work <= kWorkAskAbove) return true;
  if (work > kWorkMax) return false;
  uint64_t avail = 0;
  if (!QueryAvailableMemory(avail)) avail = 4ull << 30;
  return avail >= work + pixelBytes + kWorkReserve;
}

uint64_t ScanlineBytes(const spng_ihdr& h) {
  static const uint8_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = static_cast<uint64_t>(h.width) * channels[h.color_type % 7] * h.bit_depth;
  return (bits + 7) / 8 + 1;
}

// Decodes all rows of the image into out (rows of rowBytes) in format fmt.
bool DecodeRows(SpngCtx& s, uint8_t* out, uint64_t rowBytes, uint32_t height, int fmt, const CancelToken* cancel) {
  if (spng_decode_image(s.ctx, nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) return false;
  for (uint32_t n = 0;; ++n) {
    spng_row_info info;
    if (spng_get_row_info(s.ctx, &info) != 0) return false;
    if (info.row_num >= height) return false;
    const int r = spng_decode_row(s.ctx, out + static_cast<uint64_t>(info.row_num) * rowBytes, rowBytes);
    if (r == SPNG_EOI) return true;
    if (r != 0) return false;
    if ((n & 63) == 63 && IsCancelled(cancel)) return false;
  }
}

}  // namespace

PngInputWindow::PngInputWindow(const uint8_t* data, uint64_t size, const CancelToken* cancel)
    : data_(data), size_(size), window_(std::min(size, kStep)), cancel_(cancel) {}

bool PngInputWindow::Cover(uint64_t end) {
  while (end > window_) {
    if (window_ >= size_) {
      truncated_ = true;
      return false;
    }
    if (IsCancelled(cancel_)) return false;
    window_ = std::min(size_, window_ + kStep);
    ++grows_;
  }
  return true;
}

bool PngInputWindow::Read(uint8_t* dest, uint64_t length) {
  while (length > 0) {
    if (pos_ >= 8 && chunkLeft_ == 0) {
      if (!Cover(pos_ + 8)) return false;
      const uint8_t* h = data_ + pos_;
      const uint64_t len = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
      const bool ancillary = (h[4] & 0x20) != 0;
      if (ancillary && std::memcmp(h + 4, "tRNS", 4) != 0) {
        if (!Cover(pos_ + 12 + len)) return false;
        pos_ += 12 + len;
        continue;
      }
      chunkLeft_ = 12 + len;
    }
    const bool inChunk = pos_ >= 8;
    uint64_t n = length;
    if (!inChunk)
      n = std::min<uint64_t>(n, 8 - pos_);
    else
      n = std::min(n, chunkLeft_);
    if (!Cover(pos_ + n)) return false;
    std::memcpy(dest, data_ + pos_, n);
    dest += n;
    pos_ += n;
    length -= n;
    if (inChunk) chunkLeft_ -= n;
  }
  return true;
}

void PremultiplyBgra(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride) {
  libyuv::ARGBAttenuate(pixels, static_cast<int>(stride), pixels, static_cast<int>(stride), static_cast<int>(width),
                        static_cast<int>(height));
}

namespace {

// Opens the stream, checks the sides and the memory the whole picture needs, allocates it
// and decodes every row in `fmt`. Both decode paths share this, with their own side limit.
bool DecodeWholePng(const uint8_t* data, uint64_t size, const CancelToken* cancel, uint64_t sideLimit,
                    uint64_t bytesPerPixel, spng_format fmt, std::shared_ptr<uint8_t[]>& px, uint64_t& W,
                    uint64_t& H) {
  if (!data || size == 0) return false;
  PngInputWindow window(data, size, cancel);
  SpngCtx s;
  spng_ihdr ihdr{};
  if (!Open(s, window, ihdr)) return false;
  W = ihdr.width;
  H = ihdr.height;
  if (W < 1 || H < 1 || W > sideLimit || H > sideLimit) return false;
  const uint64_t bytes = W * H * bytesPerPixel;
  if (bytes > kMaxImageBytes || ImageMemoryBudget() < bytes) return false;
  if (!WorkMemoryAllowed(2 * ScanlineBytes(ihdr), bytes)) return false;
  // A file whose image data is too short for its rows would fail at its end: it fails
  // here, before the picture is allocated.
  if (!plat::imaging::PngDataCanFillRows(data, static_cast<size_t>(size))) return false;
  px = AllocatePixels(bytes);
  if (!px) return false;
  if (IsCancelled(cancel)) return false;
  if (!DecodeRows(s, px.get(), W * bytesPerPixel, static_cast<uint32_t>(H), fmt, cancel)) return false;
  return !IsCancelled(cancel);
}

}  // namespace

namespace {

// A 16-bit PNG whose gamma changes its samples is decoded at 16 bits and reduced to 8
// through the gamma, when both pictures fit the budget; its dark tones would otherwise
// be reduced to a few steps first.
bool DecodeGamma16(const uint8_t* data, uint64_t size, plat::imaging::PngGammaMap& gamma, const CancelToken* cancel,
                   std::shared_ptr<uint8_t[]>& px, uint64_t& W, uint64_t& H) {
  std::shared_ptr<uint8_t[]> wide;
  if (!DecodeWholePng(data, size, cancel, kMaxImageSide, 8, SPNG_FMT_RGBA16, wide, W, H)) return false;
  px = AllocatePixels(W * H * 4);
  if (!px) return false;
  const auto* in = reinterpret_cast<const uint16_t*>(wide.get());
  for (uint64_t y = 0; y < H; ++y) {
    if ((y & 63) == 63 && IsCancelled(cancel)) return false;
    gamma.Reduce16(in + y * W * 4, px.get() + y * W * 4, static_cast<size_t>(W));
  }
  return true;
}

bool Gamma16Fits(const uint8_t* data, uint64_t size) {
  if (size < 33 || data[24] != 16) return false;
  const uint64_t w = Be32(data + 16), h = Be32(data + 20);
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return false;
  const uint64_t wide = w * h * 8;
  return wide <= kMaxImageBytes && ImageMemoryBudget() >= wide + w * h * 4;
}

}  // namespace

#if PELLAVO_THUMBNAIL_BUILD
namespace {

// The thumbnail build's reduced decode: rows are decoded one at a time (by libpng, whose
// row filters are several times faster than libspng's) and averaged into a picture that
// still covers the box (png_reduce.h), so a large PNG never needs its full-size buffer.
// Memory input for libpng; reading past the end is an error (a truncated file).
struct PngMemoryInput {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

void ReadPngMemory(png_structp png, png_bytep dest, png_size_t length) {
  auto* in = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->pos) png_error(png, "truncated");
  std::memcpy(dest, in->data + in->pos, length);
  in->pos += length;
}

void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarned(png_structp, png_const_charp) {}

struct PngReader {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// Rows into the reducer; false on any libpng error. Kept apart from the caller so that no
// object with a destructor lives across the jump back.
bool ReduceRows(PngReader& r, uint64_t w, uint64_t h, uint8_t* row, RowReducer& reducer, uint8_t* px, bool straight,
                bool gammaApplies, const plat::imaging::PngGammaMap& gamma, const CancelToken* cancel,
                bool& hasAlpha) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  const uint64_t outW = reducer.OutWidth();
  uint64_t outRow = 0;
  for (uint64_t y = 0; y < h; ++y) {
    if ((y & 63) == 63 && IsCancelled(cancel)) return false;
    png_read_row(r.png, row, nullptr);
    if (gammaApplies) gamma.Apply8(row, static_cast<size_t>(w));
    reducer.Add(row);
    if (reducer.Full() || y + 1 == h) hasAlpha = reducer.Flush(px + outRow++ * outW * 4, straight) || hasAlpha;
  }
  return true;
}

bool ReadHeader(PngReader& r, PngMemoryInput& input) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &input, ReadPngMemory);
  png_set_user_limits(r.png, kPngSideLimit, kPngSideLimit);
  png_set_chunk_cache_max(r.png, 1000);
  png_set_chunk_malloc_max(r.png, kChunkCacheLimit);
  // A bad CRC in a critical chunk fails the decode, one in an ancillary chunk drops it.
  png_set_crc_action(r.png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
  png_read_info(r.png, r.info);
  // Any layout as 8-bit RGBA: palettes and low bit depths expanded, a colour key as
  // alpha, 16-bit samples narrowed to their high byte (as the full decode does), grey
  // spread to the three channels, and opaque alpha added where there is none.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(r.png, r.info);
  return true;
}

// False when the reduced decode does not apply (interlaced, small, or a 16-bit picture
// whose gamma is applied at 16 bits); `decoded` tells whether it ran and succeeded. It
// takes only what the full decode would take: the full picture's sides and bytes are held
// to the same limits.
bool DecodeReduced(const uint8_t* data, uint64_t size, uint32_t boxW, uint32_t boxH, bool gammaApplies,
                   const plat::imaging::PngGammaMap& gamma, bool straight, const CancelToken* cancel,
                   std::shared_ptr<uint8_t[]>& px, uint64_t& W, uint64_t& H, uint64_t& srcW, uint64_t& srcH,
                   bool& hasAlpha, bool& decoded) {
  decoded = false;
  if (!data || size < 33 || data[28] != 0) return false;  // interlaced rows come pass by pass
  const uint64_t w = Be32(data + 16), h = Be32(data + 20);
  if (gammaApplies && data[24] == 16) return false;
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return false;
  const uint32_t k = ReductionFactor(w, h, boxW, boxH);
  if (k < 2) return false;
  const uint64_t fullBytes = w * h * 4;
  if (fullBytes > kMaxImageBytes || ImageMemoryBudget() < fullBytes) return true;
  if (!plat::imaging::PngDataCanFillRows(data, static_cast<size_t>(size))) return true;
  PngReader r;
  if (!r.png || !r.info) return true;
  PngMemoryInput input{data, size, 0};
  if (!ReadHeader(r, input)) return true;
  if (png_get_image_width(r.png, r.info) != w || png_get_image_height(r.png, r.info) != h ||
      png_get_rowbytes(r.png, r.info) != w * 4)
    return true;
  RowReducer reducer(static_cast<uint32_t>(w), k);
  const uint64_t outW = reducer.OutWidth(), outH = (h + k - 1) / k;
  px = AllocatePixels(outW * outH * 4);
  if (!px) return true;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  hasAlpha = false;
  if (!ReduceRows(r, w, h, row.data(), reducer, px.get(), straight, gammaApplies, gamma, cancel, hasAlpha)) {
    px.reset();
    return true;
  }
  W = outW;
  H = outH;
  srcW = w;
  srcH = h;
  decoded = !IsCancelled(cancel);
  return true;
}

}  // namespace
#endif

bool WuffsPngDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                                   ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  hasAlpha = false;
  std::shared_ptr<uint8_t[]> px;
  uint64_t W = 0, H = 0;
  plat::imaging::PngGammaMap gamma;
  const bool gammaApplies = data && gamma.BuildFor(data, static_cast<size_t>(size));
#if PELLAVO_THUMBNAIL_BUILD
  if (mode == ScaleMode::Thumb) {
    uint64_t srcW = 0, srcH = 0;
    bool decoded = false;
    if (DecodeReduced(data, size, maxW, maxH, gammaApplies, gamma, straightAlpha, cancel, px, W, H, srcW, srcH,
                      hasAlpha, decoded)) {
      if (!decoded) return false;
      out.pixels = std::move(px);
      out.width = static_cast<uint32_t>(W);
      out.height = static_cast<uint32_t>(H);
      out.srcWidth = static_cast<uint32_t>(srcW);
      out.srcHeight = static_cast<uint32_t>(srcH);
      out.stride = static_cast<uint32_t>(W * 4);
      out.orientation = 1;
      out.animated = false;
      return true;
    }
  }
#else
  (void)maxW;
  (void)maxH;
  (void)mode;
#endif
  if (gammaApplies && Gamma16Fits(data, size)) {
    if (!DecodeGamma16(data, size, gamma, cancel, px, W, H)) return false;
  } else {
    if (!DecodeWholePng(data, size, cancel, kMaxImageSide, 4, SPNG_FMT_RGBA8, px, W, H)) return false;
    if (gammaApplies) gamma.Apply8(px.get(), static_cast<size_t>(W * H));
  }
  const uint64_t bytes = W * H * 4;
  // RGBA bytes become BGRA in place, then premultiplied when some alpha is below 255.
  uint8_t* p = px.get();
  const int stride = static_cast<int>(W * 4);
  libyuv::ABGRToARGB(p, stride, p, stride, static_cast<int>(W), static_cast<int>(H));
  for (uint64_t i = 3; i < bytes && !hasAlpha; i += 4) hasAlpha = p[i] != 255;
  if (hasAlpha && !straightAlpha) PremultiplyBgra(p, static_cast<uint32_t>(W), static_cast<uint32_t>(H), stride);
  out.pixels = std::move(px);
  out.width = out.srcWidth = static_cast<uint32_t>(W);
  out.height = out.srcHeight = static_cast<uint32_t>(H);
  out.stride = static_cast<uint32_t>(W * 4);
  out.orientation = 1;
  out.animated = false;
  return true;
}

bool DecodePngRgba16(const uint8_t* data, uint64_t size, std::shared_ptr<uint8_t[]>& out, uint32_t* width,
                     uint32_t* height, const CancelToken* cancel) {
  std::shared_ptr<uint8_t[]> px;
  uint64_t W = 0, H = 0;
  // libspng delivers R, G, B, A in host order already, so no channel swap follows.
  if (!DecodeWholePng(data, size, cancel, kPngSideLimit, 8, SPNG_FMT_RGBA16, px, W, H)) return false;
  out = std::move(px);
  if (width) *width = static_cast<uint32_t>(W);
  if (height) *height = static_cast<uint32_t>(H);
  return true;
}

}  // namespace vrellcore
