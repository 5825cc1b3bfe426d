/*
 * Decodes WebP bytes to 8-bit BGRA pixels, already reduced to the box and the memory budget, and
 * colour-managed when that is needed. DecodeFile loads the file and hands it to DecodeMemory,
 * which reads the features and the ICC profile and then takes one of two paths: an animated file
 * goes through DecodeWebpFirstFrame, a still is decoded in one call. Both size the output with
 * WebpDecodeScale and ScaledSide and let libwebp write into a buffer from AllocatePixels. When a
 * conversion will follow, libwebp is asked for straight alpha, and ConvertStraight then converts
 * first and premultiplies last.
 */
#include "core/decode/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/color_convert.h"
#include "core/decode/png_decoder.h"
#include "core/decode/source.h"

namespace vrellcore {

namespace {

bool CmOn() { return colorManagementOn.load(std::memory_order_acquire); }

// Converts straight BGRA in place from the profile (or as untagged), then premultiplies.
void ConvertStraight(ImageData& img, const std::vector<uint8_t>& icc, bool alpha) {
  if (!icc.empty())
    ApplyIccProfile(img.pixels.get(), img.width, img.height, static_cast<int32_t>(img.stride), icc.data(), icc.size(),
                    false);
  else
    ConvertUntaggedToTarget(img.pixels.get(), img.width, img.height, static_cast<int32_t>(img.stride));
  // Premultiplying has to come last: colour curves are not linear, so converting values already
  // multiplied by alpha would shift the colours of translucent pixels. An opaque picture skips the
  // step, as multiplying by full alpha changes nothing.
  if (alpha) PremultiplyBgra(img.pixels.get(), img.width, img.height, img.stride);
}

}  // namespace

bool ReadWebpIcc(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (!data || size == 0) return false;
  WebPData wd{data, static_cast<size_t>(size)};
  WebPDemuxer* demux = WebPDemux(&wd);
  if (!demux) return false;
  WebPChunkIterator it;
  bool ok = false;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &it)) {
    if (it.chunk.size > 0) {
      // Running out of memory for the copy counts as having no profile. Catching here also lets
      // the iterator and the demuxer be released below.
      try {
        out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        ok = true;
      } catch (...) {
        out.clear();
      }
    }
    WebPDemuxReleaseChunkIterator(&it);
  }
  WebPDemuxDelete(demux);
  return ok;
}

// W and H must not be zero, since both are divisors. Example: 4000 x 3000 in a 1000 x 1000 box
// gives min(1, 0.25, 0.333) = 0.25. Unscaled the picture takes 48,000,000 bytes, so at 0.25 it
// takes 3,000,000; with a budget of 750,000 the scale falls to sqrt(750,000 / 48,000,000) = 0.125,
// which is 500 x 375.
double WebpDecodeScale(uint32_t W, uint32_t H, uint32_t maxW, uint32_t maxH, uint64_t budgetBytes) {
  double s = 1.0;
  if (maxW != 0 && maxH != 0) s = std::min({s, static_cast<double>(maxW) / W, static_cast<double>(maxH) / H});
  const double bytes = static_cast<double>(W) * H * 4;
  if (budgetBytes != 0 && bytes * s * s > static_cast<double>(budgetBytes))
    s = std::min(s, std::sqrt(static_cast<double>(budgetBytes) / bytes));
  return s;
}

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// False when a still file's container or its bitstream chunk ("VP8 " or "VP8L") declares
// more bytes than the data holds: libwebp fails such a cut-off file, and it would do so
// only after the picture had been allocated. A file it cannot tell about passes.
bool WebpChunksComplete(const uint8_t* data, uint64_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) return true;
  // The RIFF size field leaves out its own 8-byte header: a stored 1000 needs 1008 bytes of data.
  // The sum is done in 64 bits so that a huge stored size cannot wrap.
  if (uint64_t(Le32(data + 4)) + 8 > size) return false;
  for (uint64_t pos = 12; pos + 8 <= size;) {
    const uint64_t len = Le32(data + pos + 4);
    // The first bitstream chunk settles the answer. The subtraction cannot wrap, because the loop
    // condition guarantees that pos + 8 is within size.
    if (std::memcmp(data + pos, "VP8 ", 4) == 0 || std::memcmp(data + pos, "VP8L", 4) == 0)
      return len <= size - pos - 8;
    // RIFF pads odd chunks to an even length: a 5-byte chunk moves pos by 8 + 5 + 1 = 14. Each
    // round advances by at least 8, so the walk ends even on zero-length chunks.
    pos += 8 + len + (len & 1);
  }
  return true;
}

// Rounds to the nearest pixel but never to zero, so a very thin picture keeps one row or column: 3
// at 0.125 gives floor(0.875) = 0, raised to 1.
uint32_t ScaledSide(uint32_t side, double s) {
  return s < 1.0 ? std::max(1u, static_cast<uint32_t>(std::floor(side * s + 0.5))) : side;
}

}  // namespace

bool DecodeWebpFirstFrame(const uint8_t* data, uint64_t size, bool straight, uint32_t maxW, uint32_t maxH,
                          ImageData& out, const CancelToken* cancel) {
  WebPData wd{data, static_cast<size_t>(size)};
  WebPDemuxer* demux = WebPDemux(&wd);
  if (!demux) return false;
  // This guard is declared before the iterator's guard below, so on every return the iterator is
  // released first and the demuxer it belongs to afterwards.
  struct Del {
    WebPDemuxer* d;
    ~Del() { WebPDemuxDelete(d); }
  } del{demux};
  const uint32_t W = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), H = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  if (!ImageSizeAllowed(W, H) || IsCancelled(cancel)) return false;
  WebPIterator it;
  if (!WebPDemuxGetFrame(demux, 1, &it)) return false;
  struct Iter {
    WebPIterator* i;
    ~Iter() { WebPDemuxReleaseIterator(i); }
  } iter{&it};
  // The canvas and the frame's rectangle at the decode scale: libwebp scales the frame
  // while decoding it straight into its place on the canvas.
  const double s = WebpDecodeScale(W, H, maxW, maxH, ImageMemoryBudget());
  const uint32_t cw = ScaledSide(W, s), ch = ScaledSide(H, s);
  // The factors come from the rounded canvas sides rather than from s, so a frame that covers the
  // canvas still covers it exactly after scaling.
  const double sx = static_cast<double>(cw) / W, sy = static_cast<double>(ch) / H;
  const uint32_t x0 = std::min(cw, static_cast<uint32_t>(std::floor(it.x_offset * sx + 0.5)));
  const uint32_t y0 = std::min(ch, static_cast<uint32_t>(std::floor(it.y_offset * sy + 0.5)));
  // Both edges are rounded and the width is their difference, which keeps the frame inside the
  // canvas. With a 100-pixel canvas reduced to 50, a frame at x 10 and 25 wide runs from 5 to
  // floor(17.5 + 0.5) = 18, so it is decoded 13 wide.
  const uint32_t x1 = std::min<uint64_t>(cw, static_cast<uint64_t>(std::floor((it.x_offset + it.width) * sx + 0.5)));
  const uint32_t y1 = std::min<uint64_t>(ch, static_cast<uint64_t>(std::floor((it.y_offset + it.height) * sy + 0.5)));
  const uint64_t bytes = static_cast<uint64_t>(cw) * ch * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  // libwebp writes just the frame's rectangle, so the rest of the canvas must be cleared to
  // transparent beforehand.
  std::memset(px.get(), 0, static_cast<size_t>(bytes));
  // A frame that rounds away to nothing is not an error: the result is then the empty canvas.
  if (x1 > x0 && y1 > y0 && it.width > 0 && it.height > 0) {
    if (IsCancelled(cancel)) return false;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    const uint32_t dw = x1 - x0, dh = y1 - y0;
    if (dw != static_cast<uint32_t>(it.width) || dh != static_cast<uint32_t>(it.height)) {
      config.options.use_scaling = 1;
      config.options.scaled_width = static_cast<int>(dw);
      config.options.scaled_height = static_cast<int>(dh);
    }
    const size_t stride = static_cast<size_t>(cw) * 4;
    config.output.colorspace = straight ? MODE_BGRA : MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = px.get() + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    // The last row ends with the frame, not with the canvas row. For a stride of 200 and a 13 x 10
    // frame the size is 200 * 9 + 52 = 1852; claiming 2000 would reach past the buffer for an
    // indented frame on the bottom edge.
    config.output.u.RGBA.size = stride * (dh - 1) + static_cast<size_t>(dw) * 4;
    const VP8StatusCode st = WebPDecode(it.fragment.bytes, it.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (st != VP8_STATUS_OK) return false;
  }
  out.pixels = std::move(px);
  out.width = cw;
  out.height = ch;
  out.srcWidth = W;
  out.srcHeight = H;
  out.stride = cw * 4;
  out.orientation = 1;
  out.animated = true;
  return true;
}

bool WebPDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                             const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool WebPDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode,
                               ImageData& out, const CancelToken* cancel) {
  // Reset first, so that a failed or unconverted decode does not report the time of an earlier
  // one.
  convertMs = 0;
  if (!data || size == 0) return false;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data, static_cast<size_t>(size), &config.input) != VP8_STATUS_OK) return false;
  const int W = config.input.width, H = config.input.height;
  if (W <= 0 || H <= 0) return false;
  std::vector<uint8_t> icc;
  if (CmOn()) ReadWebpIcc(data, size, icc);
  // Even without a profile the pixels may need converting to the target. This flag also selects
  // straight or premultiplied output below, so the two must stay in step.
  const bool convert = !icc.empty() || UntaggedNeedsConversion();
  const bool alpha = config.input.has_alpha != 0;

  if (config.input.has_animation) {
    if (!DecodeWebpFirstFrame(data, size, convert, maxW, maxH, out, cancel)) return false;
    if (convert && !IsCancelled(cancel)) {
      const double t0 = perf::NowMs();
      ConvertStraight(out, icc, alpha);
      convertMs = perf::NowMs() - t0;
    }
    return true;
  }

  const double s = WebpDecodeScale(static_cast<uint32_t>(W), static_cast<uint32_t>(H), maxW, maxH, ImageMemoryBudget());
  const uint32_t w = ScaledSide(static_cast<uint32_t>(W), s), h = ScaledSide(static_cast<uint32_t>(H), s);
  // The limit is tested on the reduced size, so a still larger than the limit can pass if the box
  // or the budget brings it down. The animated path tests the full canvas instead.
  if (!ImageSizeAllowed(w, h)) return false;
  if (!WebpChunksComplete(data, size)) return false;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(bytes);
  if (!px) return false;
  if (IsCancelled(cancel)) return false;
  if (w != static_cast<uint32_t>(W) || h != static_cast<uint32_t>(H)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(w);
    config.options.scaled_height = static_cast<int>(h);
  }
  config.output.colorspace = convert ? MODE_BGRA : MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = px.get();
  config.output.u.RGBA.stride = static_cast<int>(w * 4);
  config.output.u.RGBA.size = static_cast<size_t>(bytes);
  const VP8StatusCode st = WebPDecode(data, static_cast<size_t>(size), &config);
  WebPFreeDecBuffer(&config.output);
  // `out` has not been touched yet, so a failed or cancelled still leaves the caller's image as it
  // was, and px frees the buffer.
  if (st != VP8_STATUS_OK || IsCancelled(cancel)) return false;
  out.pixels = std::move(px);
  out.width = w;
  out.height = h;
  out.stride = w * 4;
  out.srcWidth = static_cast<uint32_t>(W);
  out.srcHeight = static_cast<uint32_t>(H);
  out.orientation = 1;
  out.animated = false;
  // ConvertStraight works on the ImageData, so the pixels, sides and stride must be stored before
  // this point.
  if (convert) {
    const double t0 = perf::NowMs();
    ConvertStraight(out, icc, alpha);
    convertMs = perf::NowMs() - t0;
  }
  return true;
}

}  // namespace vrellcore
