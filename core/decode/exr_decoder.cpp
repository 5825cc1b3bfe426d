/*
 * Decodes OpenEXR data into an 8-bit premultiplied BGRA picture and, when HDR decoding is on, also
 * builds a side plane from the same floats. DecodeFile reads the file and passes the bytes to
 * DecodeMemory, which checks the declared size, has LoadExrRgba unpack the channels into one
 * interleaved float buffer and tone-maps that row by row. If tinyexr fails, FreeImage gets the
 * same bytes. The float buffer must live until the HDR plane has been built, as ExrRow hands out
 * pointers into it.
 */
#include "core/decode/exr_decoder.h"

#include <tinyexr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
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

// A borrowed view of the float picture, passed to BuildHdrPlane as its untyped context and read
// back by ExrRow.
struct FloatRgba {
  const float* data;
  uint32_t width;
};

// Rows are packed, four floats a pixel: with a width of 100, row 2 starts at float 800. The
// widening to size_t comes first so that the product is not formed in 32 bits.
const float* ExrRow(void* context, uint32_t row) {
  const auto* c = static_cast<const FloatRgba*>(context);
  return c->data + static_cast<size_t>(row) * c->width * 4;
}

uint8_t AlphaByte(float a) {
  if (!(a >= 0.0f) || std::isinf(a)) return 0;
  if (a > 1.0f) return 255;
  return static_cast<uint8_t>(std::floor(a * 255.0f + 0.5f));
}

// tinyexr's float RGBA load from memory, with its results and error texts, through the
// library's own steps so that the header and the channel images are released on every
// way out (the library's one-call form leaves the header allocated when a later step
// fails, and the image when a channel is missing).
// A file of one channel gives that channel in all four places, as tinyexr does.
int LoadExrRgba(const uint8_t* data, uint64_t size, float** rgba, int* width, int* height, std::string& err) {
  *rgba = nullptr;
  EXRVersion version;
  int ret = ParseEXRVersionFromMemory(&version, data, static_cast<size_t>(size));
  if (ret != TINYEXR_SUCCESS) {
    err = "Failed to parse EXR version. code(" + std::to_string(ret) + ")";
    return ret;
  }
  EXRHeader header;
  InitEXRHeader(&header);
  const char* text = nullptr;
  ret = ParseEXRHeaderFromMemory(&header, &version, data, static_cast<size_t>(size), &text);
  if (ret != TINYEXR_SUCCESS) {
    // The message belongs to the library, so it is copied before it is released.
    if (text) {
      err = text;
      FreeEXRErrorMessage(text);
    }
    // Released by hand because the owner object below does not exist yet.
    FreeEXRHeader(&header);
    return ret;
  }
  // Declared before the image's owner, so on the way out the image is released first and the
  // header after it.
  struct HeaderOwner {
    EXRHeader* h;
    ~HeaderOwner() { FreeEXRHeader(h); }
  } headerOwner{&header};
  // Half channels are requested as 32-bit floats because the planes are read through float
  // pointers further down.
  for (int i = 0; i < header.num_channels; ++i)
    if (header.pixel_types[i] == TINYEXR_PIXELTYPE_HALF) header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
  EXRImage image;
  InitEXRImage(&image);
  ret = LoadEXRImageFromMemory(&image, &header, data, static_cast<size_t>(size), &text);
  if (ret != TINYEXR_SUCCESS) {
    // A failed load has released its channel images itself, leaving the pointers behind:
    // the image is not released again.
    if (text) {
      err = text;
      FreeEXRErrorMessage(text);
    }
    return ret;
  }
  struct ImageOwner {
    EXRImage* i;
    ~ImageOwner() { FreeEXRImage(i); }
  } imageOwner{&image};
  // Maps R, G, B and A to channel numbers, with -1 for a missing one. A file listing A, B, G, R
  // gives 3, 2, 1, 0. Names must match exactly, so a channel called "layer.R" is not found.
  int idx[4] = {-1, -1, -1, -1};
  static const char* const kNames[4] = {"R", "G", "B", "A"};
  for (int c = 0; c < header.num_channels; ++c)
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(header.channels[c].name, kNames[k]) == 0) idx[k] = c;
  const bool grey = header.num_channels == 1;
  if (grey) {
    // Alpha takes the grey value as well: a sample of 0.25 later becomes alpha 64.
    idx[0] = idx[1] = idx[2] = idx[3] = 0;
  } else {
    // Only the three colours are required; without an alpha channel, put writes 1.0.
    for (int k = 0; k < 3; ++k)
      if (idx[k] < 0) {
        err = std::string(kNames[k]) + " channel not found";
        return TINYEXR_ERROR_INVALID_DATA;
      }
  }
  if (image.width <= 0 || image.height <= 0) {
    err = "Invalid image size";
    return TINYEXR_ERROR_INVALID_DATA;
  }
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
  // Zeroed memory matters for tiled files, where pixels that no tile covers stay transparent
  // black. On success the buffer passes to the caller, who must release it with std::free.
  float* out = static_cast<float*>(std::calloc(w * h, 4 * sizeof(float)));
  if (!out) {
    err = "Out of memory";
    return TINYEXR_ERROR_INVALID_DATA;
  }
  // Gathers one pixel from the separate planes: at counts pixels in the output, src counts samples
  // in the plane.
  auto put = [&](size_t at, float* const* planes, size_t src) {
    float* p = out + at * 4;
    for (int k = 0; k < 3; ++k) p[k] = planes[idx[k]][src];
    p[3] = idx[3] >= 0 ? planes[idx[3]][src] : 1.0f;
  };
  if (header.tiled) {
    const int tw = header.tile_size_x, th = header.tile_size_y;
    for (int t = 0; t < image.num_tiles && image.tiles; ++t) {
      const EXRTile& tile = image.tiles[t];
      float* const* planes = reinterpret_cast<float* const*>(tile.images);
      if (!planes) continue;
      for (int j = 0; j < th && j < tile.height; ++j)
        for (int i = 0; i < tw && i < tile.width; ++i) {
          // Tile offsets count tiles, not pixels: with tiles 64 wide, offset 2 and column 5 give x
          // = 133. The sum is made in 64 bits, and positions outside the picture are skipped
          // before anything is written.
          const int64_t x = int64_t(tile.offset_x) * tw + i, y = int64_t(tile.offset_y) * th + j;
          if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
          // Rows inside a tile lie a full tile width apart, also in edge tiles that hold fewer
          // columns.
          put(size_t(y) * w + size_t(x), planes, size_t(j) * size_t(tw) + size_t(i));
        }
    }
  } else {
    float* const* planes = reinterpret_cast<float* const*>(image.images);
    if (!planes) {
      // The output buffer has no owner object in this function, so this exit has to free it.
      std::free(out);
      err = "No image data";
      return TINYEXR_ERROR_INVALID_DATA;
    }
    for (size_t i = 0; i < w * h; ++i) put(i, planes, i);
  }
  *rgba = out;
  *width = image.width;
  *height = image.height;
  return TINYEXR_SUCCESS;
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
  // Cleared on entry so that a reused decoder does not report the time of an earlier picture.
  convertMs = 0;
  if (!data || size == 0) return false;
  // The header's data window decides before either library allocates the picture; a size
  // failure gets no second chance.
  DeclaredImage declared;
  // Counts the library's own buffers towards the budget: 2000x1000 pixels at 32 bytes are
  // 64,000,000 bytes. A data window that cannot be read does not stop the decode.
  declared.libraryBytesPerPixel = kTinyExrBytesPerPixel;
  if (ReadExrDataWindow(data, size, declared.width, declared.height) && !DeclaredImageFitsBudget(declared))
    return false;

  float* rgba = nullptr;
  int W = 0, H = 0;
  std::string err;
  const int rc = LoadExrRgba(data, size, &rgba, &W, &H, err);
  if (rc != TINYEXR_SUCCESS) {
    std::free(rgba);
    if (!err.empty()) perf::Log("decode", "exr tinyexr err: %s", err.c_str());
    FreeImageDecoder fallback(kFreeImageExr, 0);
    const bool ok = fallback.DecodeMemory(data, size, maxW, 0, mode, out, cancel);
    // The dispatcher reads the time from this object, so the fallback's figure has to be carried
    // over.
    convertMs = fallback.convertMs;
    return ok;
  }
  // Frees the floats on every later return, including the cancelled ones, and keeps them alive
  // until the HDR plane is done.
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
    // The token is checked every 64 rows, which keeps cancellation prompt at little cost.
    if ((y & 63) == 0 && IsCancelled(cancel)) return false;
    const float* src = rgba + size_t(y) * w * 4;
    uint8_t* dst = px.get() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, src += 4, dst += 4) {
      ToneMapPixelToSdr(src[0], src[1], src[2], dst);  // writes B, G, R
      dst[3] = AlphaByte(src[3]);
      translucent |= dst[3] != 255;
    }
  }
  // Tone mapping writes straight colours. A fully opaque picture would not change, so the pass is
  // skipped for it.
  if (translucent) PremultiplyBgra(px.get(), w, h, w * 4);
  convertMs = perf::NowMs() - t0;

  TakeDecodedPicture(out, std::move(px), w, h);
  // The side plane is an extra: the 8-bit picture has already been handed over, and the function
  // returns true however this step ends. It reads the original floats, not the tone-mapped bytes.
  if (hdrDecodeOn.load(std::memory_order_relaxed) && ThreadDecodeContext().hdrSplitSuppression == 0) {
    FloatRgba rows{rgba, w};
    BuildHdrPlane(out, w, h, 4, ExrRow, &rows, nullptr, hdrDecodeBoost.load(std::memory_order_relaxed), false, "exr",
                  cancel);
  }
  return true;
}

}  // namespace vrellcore
