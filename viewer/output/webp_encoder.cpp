#include <webp/encode.h>
#include <webp/mux.h>

#include "viewer/output/image_convert.h"
#include "viewer/output/platform_encoder.h"

namespace imageconvert {

bool EncodeWebP(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
                const std::vector<std::uint8_t>& icc, std::wstring& error) {
  const std::vector<std::uint8_t> rgba = ToStraightRgba(image);
  if (rgba.empty()) {
    error = L"WebP 인코딩 실패";
    return false;
  }
  const int w = int(image.width), h = int(image.height);
  std::uint8_t* out = nullptr;
  size_t size = 0;
  if (quality >= 100) {
    size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  } else if (alpha) {
    size = WebPEncodeRGBA(rgba.data(), w, h, w * 4, float(quality), &out);
  } else {
    std::vector<std::uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) rgb[j] = rgba[i], rgb[j + 1] = rgba[i + 1], rgb[j + 2] = rgba[i + 2];
    size = WebPEncodeRGB(rgb.data(), w, h, w * 3, float(quality), &out);
  }
  if (!out || size == 0) {
    WebPFree(out);
    error = L"WebP 인코딩 실패";
    return false;
  }
  if (icc.empty()) {
    const bool ok = WriteEncodedFile(path, out, size, error);
    WebPFree(out);
    return ok;
  }
  const WebPData bitstream{out, size};
  WebPMux* mux = WebPMuxCreate(&bitstream, 0);
  const WebPData profile{icc.data(), icc.size()};
  WebPData assembled{nullptr, 0};
  const bool muxed = mux && WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
                     WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  if (mux) WebPMuxDelete(mux);
  WebPFree(out);
  if (!muxed) {
    WebPDataClear(&assembled);
    error = L"WebP ICC 동봉 실패";
    return false;
  }
  const bool ok = WriteEncodedFile(path, assembled.bytes, assembled.size, error);
  WebPDataClear(&assembled);
  return ok;
}

}  // namespace imageconvert
