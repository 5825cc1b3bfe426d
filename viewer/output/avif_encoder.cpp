// AVIF through libavif: 4:4:4 at speed 6, the quality mapped onto one quantizer for colour and
// alpha (libavif 0.11 has no quality setting of its own).
#include <avif/avif.h>

#include <algorithm>
#include <thread>

#include "platform/sys/processors.h"
#include "viewer/output/image_convert.h"
#include "viewer/output/platform_encoder.h"

namespace output {

// Quantizers run the other way from quality: 100 gives 0, the best, and 0 gives 63, the worst.
// Adding 50 rounds to nearest, so quality 80 gives (20 * 63 + 50) / 100 = 13.
int AvifQuantizer(int quality) {
  const int q = std::clamp(quality, 0, 100);
  return ((100 - q) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

// After the encoder exists, every failure passes through ok to the common cleanup at the end; a
// new early return would leak the encoder, image or output.
bool EncodeAvif(const vrellcore::ImageData& image, const std::wstring& path, int quality, bool alpha,
                const std::vector<std::uint8_t>& icc, std::wstring& error) {
  std::vector<std::uint8_t> bgra = ToStraightRgba(image);
  // Red and blue change places to match the BGRA format declared below.
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  avifEncoder* encoder = avifEncoderCreate();
  if (!encoder) {
    error = L"AVIF 인코더 생성 실패";
    return false;
  }
  encoder->maxThreads = static_cast<int>(plat::HardwareThreads());
  encoder->speed = 6;
  const int quantizer = AvifQuantizer(quality);
  // Equal minimum and maximum pin the quantizer, so the encoder cannot vary it.
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
  // An empty pixel buffer leaves img null and ends in the general encoding error.
  avifImage* img = bgra.empty() ? nullptr : avifImageCreate(image.width, image.height, 8, AVIF_PIXEL_FORMAT_YUV444);
  avifRWData output = AVIF_DATA_EMPTY;
  bool ok = img != nullptr;
  if (ok) {
    if (icc.empty()) {
      img->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
      img->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    } else {
      avifImageSetProfileICC(img, icc.data(), icc.size());
      // A failed copy of the profile shows as a size mismatch; the file is then refused rather
      // than written without its colours described.
      if (img->icc.size != icc.size()) {
        error = L"AVIF ICC 동봉 실패";
        ok = false;
      }
    }
  }
  if (ok) {
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, img);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.pixels = bgra.data();
    rgb.rowBytes = image.width * 4;
    // Without alpha the channel is ignored and the picture is stored opaque.
    rgb.ignoreAlpha = alpha ? AVIF_FALSE : AVIF_TRUE;
    rgb.alphaPremultiplied = AVIF_FALSE;
    ok = avifImageRGBToYUV(img, &rgb) == AVIF_RESULT_OK &&
         avifEncoderWrite(encoder, img, &output) == AVIF_RESULT_OK && output.size > 0;
  }
  // Keeps the more specific profile message if one was set.
  if (!ok && error.empty()) error = L"AVIF 인코딩 실패 (AV1 인코더 확인 — aom)";
  if (ok) ok = WriteEncodedFile(path, output.data, output.size, error);
  avifRWDataFree(&output);
  if (img) avifImageDestroy(img);
  avifEncoderDestroy(encoder);
  return ok;
}

}  // namespace output
