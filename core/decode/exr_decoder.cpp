#include "core/decode/exr_decoder.h"

#include <tinyexr.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/png_decoder.h"
#include "core/decode/source.h"

namespace vrellcore {

namespace {

// tinyexr holds the float RGBA result (16 bytes a pixel) and the decoded channel planes.
constexpr uint32_t kTinyExrBytesPerPixel = 32;

struct FloatRgba {
  const float* data;
  uint32_t width;
};

const float* ExrRow(void* context, uint32_t row) {
  const auto* c = static_cast<const FloatRgba*>(context);
  return c->data + static_cast<size_t>(row) * c->width * 4;
}

uint8_t AlphaByte(float a) {
  if (!(a >= 0.0f) || std::isinf(a)) return 0;
  if (a > 1.0f) return 255;
  return static_cast<uint8_t>(std::floor(a * 255.0f + 0.5f));
}

}  // namespace

bool ExrDecoder::DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                            const CancelToken* cancel) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, nullptr, cancel)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), maxW, maxH, mode, out, cancel);
}

bool ExrDecoder::DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t, ScaleMode mode,
                              ImageData& out, const CancelToken* cancel) {
  convertMs = 0;
  if (!data || size == 0) return false;
  // The header's data window decides before either library allocates the picture; a size
  // failure gets no second chance.
  DeclaredImage declared;
  declared.libraryBytesPerPixel = kTinyExrBytesPerPixel;
  if (ReadExrDataWindow(data, size, declared.width, declared.height) && !DeclaredImageFitsBudget(declared))
    return false;

  float* rgba = nullptr;
  int W = 0, H = 0;
  const char* err = nullptr;
  const int rc = LoadEXRFromMemory(&rgba, &W, &H, data, static_cast<size_t>(size), &err);
  if (rc != TINYEXR_SUCCESS) {
    std::free(rgba);
    if (err) {
      perf::Log("decode", "exr tinyexr err: %s", err);
      FreeEXRErrorMessage(err);
    }
    FreeImageDecoder fallback(kFreeImageExr, 0);
    const bool ok = fallback.DecodeMemory(data, size, maxW, 0, mode, out, cancel);
    convertMs = fallback.convertMs;
    return ok;
  }
  struct Free {
    float* p;
    ~Free() { std::free(p); }
  } owner{rgba};
  if (!rgba || W < 1 || H < 1 || !ImageSizeAllowed(uint32_t(W), uint32_t(H)) || IsCancelled(cancel)) return false;
  const uint32_t w = static_cast<uint32_t>(W), h = static_cast<uint32_t>(H);
  std::shared_ptr<uint8_t[]> px = AllocatePixels(uint64_t(w) * h * 4);
  if (!px) return false;

  const double t0 = perf::NowMs();
  bool translucent = false;
  for (uint32_t y = 0; y < h; ++y) {
    if ((y & 63) == 0 && IsCancelled(cancel)) return false;
    const float* src = rgba + size_t(y) * w * 4;
    uint8_t* dst = px.get() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += 4) {
      ToneMapPixelToSdr(src[0], src[1], src[2], dst);  // writes B, G, R
      dst[3] = AlphaByte(src[3]);
      translucent |= dst[3] != 255;
    }
  }
  if (translucent) PremultiplyBgra(px.get(), w, h, w * 4);
  convertMs = perf::NowMs() - t0;

  out.pixels = std::move(px);
  out.width = w;
  out.height = h;
  out.stride = w * 4;
  out.srcWidth = w;
  out.srcHeight = h;
  out.orientation = 1;
  out.animated = false;
  if (hdrDecodeOn.load(std::memory_order_relaxed) && ThreadDecodeContext().hdrSplitSuppression == 0) {
    FloatRgba rows{rgba, w};
    BuildHdrPlane(out, w, h, 4, ExrRow, &rows, nullptr, hdrDecodeBoost.load(std::memory_order_relaxed), false, "exr",
                  cancel);
  }
  return true;
}

}  // namespace vrellcore
