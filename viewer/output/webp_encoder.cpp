#include <climits>

#include <webp/encode.h>
#include <webp/mux.h>

#include "viewer/output/image_convert.h"
#include "viewer/output/platform_encoder.h"

namespace output {

namespace {

enum class Layout { Rgba, Rgbx, Bgra, Bgrx };

// The settings of libwebp's one-call encoders (the default preset at the quality, method 4;
// lossless at quality 70 on ARGB pixels), through the picture and config calls: the encode may
// take a second thread of its own, and the pixels are read where they lie instead of in a
// packed copy. The bytes are the one-call encoders' own. False without data; `out` is freed by
// the caller (WebPMemoryWriterClear).
bool EncodeLayout(const std::uint8_t* pixels, int w, int h, int stride, Layout layout, float quality, bool lossless,
                  WebPMemoryWriter& out) {
  WebPConfig config;
  WebPPicture picture;
  WebPMemoryWriterInit(&out);
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 70.f : quality) || !WebPPictureInit(&picture))
    return false;
  config.lossless = lossless ? 1 : 0;
  config.thread_level = 1;
  picture.use_argb = lossless ? 1 : 0;
  picture.width = w;
  picture.height = h;
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &out;
  bool imported = false;
  switch (layout) {
    case Layout::Rgba: imported = WebPPictureImportRGBA(&picture, pixels, stride) != 0; break;
    case Layout::Rgbx: imported = WebPPictureImportRGBX(&picture, pixels, stride) != 0; break;
    case Layout::Bgra: imported = WebPPictureImportBGRA(&picture, pixels, stride) != 0; break;
    case Layout::Bgrx: imported = WebPPictureImportBGRX(&picture, pixels, stride) != 0; break;
  }
  const bool ok = imported && WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  return ok && out.mem && out.size > 0;
}

bool Readable(const vrellcore::ImageData& image) {
  return image.IsValid() && vrellcore::ImageSizeAllowed(image.width, image.height) &&
         image.stride >= std::uint64_t(image.width) * 4;
}

}  // namespace

bool EncodeWebP(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
                const std::vector<std::uint8_t>& icc, std::wstring& error) {
  if (!Readable(image)) {
    error = L"WebP 인코딩 실패";
    return false;
  }
  const int w = int(image.width), h = int(image.height);
  const bool lossless = quality >= 100;
  // Lossless keeps the alpha channel whatever the flag says; lossy RGB leaves it unread.
  const bool withAlpha = lossless || alpha;
  WebPMemoryWriter encoded{};
  bool ok;
  if (image.stride <= std::uint64_t(INT_MAX) && OpaquePixels(image)) {
    // Every pixel opaque: the premultiplied bytes are the straight ones.
    ok = EncodeLayout(image.pixels.get(), w, h, int(image.stride), withAlpha ? Layout::Bgra : Layout::Bgrx,
                      float(quality), lossless, encoded);
  } else {
    const std::vector<std::uint8_t> rgba = ToStraightRgba(image);
    ok = !rgba.empty() &&
         EncodeLayout(rgba.data(), w, h, w * 4, withAlpha ? Layout::Rgba : Layout::Rgbx, float(quality), lossless, encoded);
  }
  if (!ok) {
    WebPMemoryWriterClear(&encoded);
    error = L"WebP 인코딩 실패";
    return false;
  }
  if (icc.empty()) {
    const bool written = WriteEncodedFile(path, encoded.mem, encoded.size, error);
    WebPMemoryWriterClear(&encoded);
    return written;
  }
  const WebPData bitstream{encoded.mem, encoded.size};
  WebPMux* mux = WebPMuxCreate(&bitstream, 0);
  const WebPData profile{icc.data(), icc.size()};
  WebPData assembled{nullptr, 0};
  const bool muxed = mux && WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
                     WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  if (mux) WebPMuxDelete(mux);
  WebPMemoryWriterClear(&encoded);
  if (!muxed) {
    WebPDataClear(&assembled);
    error = L"WebP ICC 동봉 실패";
    return false;
  }
  const bool written = WriteEncodedFile(path, assembled.bytes, assembled.size, error);
  WebPDataClear(&assembled);
  return written;
}

}  // namespace output
