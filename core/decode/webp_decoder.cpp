#include "core/decode/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool DecodeWebpFirstFrame(const uint8_t* data, uint64_t size, bool straight, ImageData& out,
                          const CancelToken* cancel) {
  WebPAnimDecoderOptions opt;
  if (!WebPAnimDecoderOptionsInit(&opt)) return false;
  opt.color_mode = straight ? MODE_BGRA : MODE_bgrA;
  WebPData wd{data, static_cast<size_t>(size)};
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opt);
  if (!dec) return false;
  struct Del {
    WebPAnimDecoder* d;
    ~Del() { WebPAnimDecoderDelete(d); }
  } del{dec};
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec, &info)) return false;
  const uint32_t w = info.canvas_width, h = info.canvas_height;
  if (!ImageSizeAllowed(w, h) || IsCancelled(cancel)) return false;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec, &frame, &timestamp) || !frame) return false;
  std::shared_ptr<uint8_t[]> px = AllocatePixels(static_cast<uint64_t>(w) * h * 4);
  if (!px) return false;
  std::memcpy(px.get(), frame, static_cast<size_t>(w) * h * 4);
  out.pixels = std::move(px);
  out.width = out.srcWidth = w;
  out.height = out.srcHeight = h;
  out.stride = w * 4;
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
  convertMs = 0;
  if (!data || size == 0) return false;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data, static_cast<size_t>(size), &config.input) != VP8_STATUS_OK) return false;
  const int W = config.input.width, H = config.input.height;
  if (W <= 0 || H <= 0) return false;
  std::vector<uint8_t> icc;
  if (CmOn()) ReadWebpIcc(data, size, icc);
  const bool convert = !icc.empty() || UntaggedNeedsConversion();
  const bool alpha = config.input.has_alpha != 0;

  if (config.input.has_animation) {
    if (!DecodeWebpFirstFrame(data, size, convert, out, cancel)) return false;
    if (convert && !IsCancelled(cancel)) {
      const double t0 = perf::NowMs();
      ConvertStraight(out, icc, alpha);
      convertMs = perf::NowMs() - t0;
    }
    return true;
  }

  uint32_t w = static_cast<uint32_t>(W), h = static_cast<uint32_t>(H);
  if (maxW != 0 && maxH != 0) {
    const double s = std::min(static_cast<double>(maxW) / W, static_cast<double>(maxH) / H);
    if (s < 1.0) {
      w = std::max(1u, static_cast<uint32_t>(std::floor(W * s + 0.5)));
      h = std::max(1u, static_cast<uint32_t>(std::floor(H * s + 0.5)));
    }
  }
  if (!ImageSizeAllowed(w, h)) return false;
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
  if (st != VP8_STATUS_OK || IsCancelled(cancel)) return false;
  out.pixels = std::move(px);
  out.width = w;
  out.height = h;
  out.stride = w * 4;
  out.srcWidth = static_cast<uint32_t>(W);
  out.srcHeight = static_cast<uint32_t>(H);
  out.orientation = 1;
  out.animated = false;
  if (convert) {
    const double t0 = perf::NowMs();
    ConvertStraight(out, icc, alpha);
    convertMs = perf::NowMs() - t0;
  }
  return true;
}

}  // namespace vrellcore
