// AVIF 'tmap' gain maps: the gain-map image decoded by libavif from its minimal AVIF, and the
// HDR side plane of an SDR base built from it in side-channel mode.
#include <avif/avif.h>

#include <cmath>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/decode/avif_decoder.h"
#include "core/decode/avif_tmap.h"
#include "core/decode/decode_context.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/icc_inspect.h"
#include "core/decode/iso_gainmap.h"

namespace vrellcore {

namespace {

// Upper bound on the decoded gain samples, tested in DecodeGainPlane before scratch is sized, for
// the grey and the RGB layout alike.
constexpr uint64_t kMaxGainSampleBytes = 536870912;
constexpr size_t kMaxIccBytes = 16777216;

// Frees the decoder on each way out of DecodeGainPlane, including an exception from
// scratch.resize, which ExtractAvifGainMap turns into false.
struct GainDecoder {
  avifDecoder* d = nullptr;
  ~GainDecoder() {
    if (d) avifDecoderDestroy(d);
  }
};

bool DecodeGainPlane(const AvifGainMapItem& item, int threads, GainMapPlane& plane, std::vector<uint8_t>& scratch) {
  GainDecoder g;
  g.d = avifDecoderCreate();
  if (!g.d) return false;
  g.d->maxThreads = threads;
  // With strict checks on, libavif refuses an image without a pixi property, and the re-wrapped
  // file carries pixi only when the source had one.
  g.d->strictFlags = AVIF_STRICT_DISABLED;
  // The decoder reads straight from item.gainAvif, so that vector must stay unchanged until g is
  // destroyed.
  if (avifDecoderSetIOMemory(g.d, item.gainAvif.data(), item.gainAvif.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(g.d) != AVIF_RESULT_OK || avifDecoderNextImage(g.d) != AVIF_RESULT_OK)
    return false;
  const avifImage* img = g.d->image;
  if (!img || img->width == 0 || img->height == 0 || !img->yuvPlanes[AVIF_CHAN_Y]) return false;
  const uint32_t W = img->width, H = img->height;
  plane = GainMapPlane{};
  // Only full-range 8-bit grey can be used as it is. Limited-range or deeper grey takes the RGB
  // path, where libavif expands the range.
  if (img->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && img->depth == 8 && img->yuvRange == AVIF_RANGE_FULL) {
    // The grey samples are the gain codes; copied out of the decoder that owns them.
    const uint64_t bytes = uint64_t(W) * H;
    if (bytes > kMaxGainSampleBytes) return false;
    scratch.resize(static_cast<size_t>(bytes));
    // Copied row by row because the decoder's yuvRowBytes may be larger than W, while scratch is
    // packed with a stride of W.
    for (uint32_t y = 0; y < H; ++y)
      std::memcpy(scratch.data() + size_t(y) * W, img->yuvPlanes[AVIF_CHAN_Y] + size_t(y) * img->yuvRowBytes[AVIF_CHAN_Y],
                  W);
    plane.stride = W;
    plane.channels = 1;
    plane.depth = 8;
  } else {
    // Anything above 8 bits is widened to 16-bit samples, so a 10-bit image 100 pixels wide needs
    // 100 * 3 * 2 = 600 bytes a row and reports depth 16, not 10.
    const bool deep = img->depth > 8;
    const uint64_t row = uint64_t(W) * 3 * (deep ? 2 : 1);
    if (row * H > kMaxGainSampleBytes) return false;
    scratch.resize(static_cast<size_t>(row * H));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, img);
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = deep ? 16 : 8;
    rgb.pixels = scratch.data();
    rgb.rowBytes = static_cast<uint32_t>(row);
    if (avifImageYUVToRGB(img, &rgb) != AVIF_RESULT_OK) return false;
    plane.stride = static_cast<size_t>(row);
    plane.channels = 3;
    plane.depth = deep ? 16 : 8;
  }
  // The plane only points into scratch. The caller must keep scratch alive and not resize it for
  // as long as the plane is in use.
  plane.pixels = scratch.data();
  plane.width = W;
  plane.height = H;
  return true;
}

// The base code -> linear light table of a CICP transfer characteristic.
void TransferTable(uint16_t tf, float lin[256]) {
  for (int i = 0; i < 256; ++i) {
    const float v = float(i) / 255.0f;
    // CICP 8 is linear and 1, 6, 14 and 15 share the BT.709 curve; every other value, unspecified
    // included, takes the sRGB curve. Code 128 becomes about 0.261 with the BT.709 curve and about
    // 0.216 with the sRGB one.
    if (tf == 8)
      lin[i] = v;
    else if (tf == 1 || tf == 6 || tf == 14 || tf == 15)
      lin[i] = v < 0.081f ? v / 4.5f : std::pow((v + 0.099f) / 1.099f, 2.2222223f);
    else
      lin[i] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  }
}

bool MatrixOfPrimaries(uint16_t primaries, float out[9]) {
  // Unknown primaries leave out unwritten, so the result must be checked before the matrix is
  // used.
  const Mat3* m = CicpGamutMatrix(primaries);
  if (!m) return false;
  for (int i = 0; i < 9; ++i) out[i] = m->m[i / 3][i % 3];
  return true;
}

}  // namespace

bool ExtractAvifGainMap(const AvifGainMapItem& item, int threads, IsoGainMapMetadata& meta, GainMapPlane& plane,
                        std::vector<uint8_t>& scratch, uint32_t refWidth, uint32_t refHeight) {
  if (item.gainAvif.empty()) return false;
  meta = IsoGainMapMetadata{};
  if (!ParseIsoGainMapMetadata(item.metadata.data(), item.metadata.size(), meta)) return false;
  // Growing scratch can throw when memory runs out; here that counts as an ordinary failure to
  // decode.
  try {
    if (!DecodeGainPlane(item, threads, plane, scratch)) return false;
  } catch (...) {
    return false;
  }
  plane.refWidth = refWidth;
  plane.refHeight = refHeight;
  if (refWidth != 0 || refHeight != 0)
    perf::Log("hdr", "avif-gainmap clap cover %ux%u gain %ux%u", refWidth, refHeight, plane.width, plane.height);
  return true;
}

void ApplyAvifGainMap(const avifImage* image, const AvifGainMapItem& item, int threads, const uint8_t* bgra,
                      uint32_t width, uint32_t height, uint32_t refWidth, uint32_t refHeight, bool hasAlpha,
                      bool premultiplied, ImageData& out, const CancelToken* cancel) {
  // Each early return leaves out untouched, so a failed or cancelled gain map simply yields the
  // base image without its HDR side plane.
  if (IsCancelled(cancel)) return;
  IsoGainMapMetadata meta;
  GainMapPlane plane;
  std::vector<uint8_t> scratch;
  if (!ExtractAvifGainMap(item, threads, meta, plane, scratch, refWidth, refHeight) || IsCancelled(cancel)) return;
  float lin[256];
  float matrix[9];
  bool haveMatrix = false;
  // An ICC profile within the size limit takes precedence over the CICP values. The curve and the
  // matrix are settled separately: a profile that yields no matrix still supplies lin, and the
  // matrix then comes from the colour primaries below.
  if (image->icc.size >= 1 && image->icc.size <= kMaxIccBytes) {
    IccRedTrcTable(image->icc.data, image->icc.size, lin);
    Mat3 m;
    if (IccToLinearSrgbMatrix(image->icc.data, image->icc.size, m)) {
      for (int i = 0; i < 9; ++i) matrix[i] = m.m[i / 3][i % 3];
      haveMatrix = true;
    }
  } else {
    TransferTable(static_cast<uint16_t>(image->transferCharacteristics), lin);
  }
  if (!haveMatrix) haveMatrix = MatrixOfPrimaries(static_cast<uint16_t>(image->colorPrimaries), matrix);
  // The rows of bgra are taken as tightly packed, width * 4 bytes each. A null matrix tells the
  // callee that neither the profile nor the primaries gave one.
  ApplyIsoGainMap(out, bgra, width, height, static_cast<int32_t>(width * 4), lin, haveMatrix ? matrix : nullptr,
                  hasAlpha, premultiplied, plane, meta, hdrDecodeBoost.load(std::memory_order_relaxed), "avif-gainmap",
                  cancel);
}

}  // namespace vrellcore
