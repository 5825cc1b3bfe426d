/*
 * Checks that there is an image, then hands it to the encoder of its format, leaving formats
 * without a case of their own to WIC; the write guard lasts until that encoder has returned.
 */
#include "viewer/output/image_convert.h"

#include "viewer/foundation/user_write_guard.h"

namespace output {

bool WriteImageFile(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                    bool alpha, std::wstring& error, const std::vector<std::uint8_t>* icc) {
  if (!image.IsValid()) {
    error = L"이미지가 없습니다";
    return false;
  }
  foundation::UserWriteGuard guard;
  static const std::vector<std::uint8_t> kNone;
  // Binds without copying the profile; kNone is static, so the reference stays valid.
  const std::vector<std::uint8_t>& profile = icc ? *icc : kNone;
  switch (format) {
    case kOutWebp: return EncodeWebP(image, path, quality, alpha, profile, error);
    case kOutAvif: return EncodeAvif(image, path, quality, alpha, profile, error);
    case kOutJxl: return EncodeJxl(image, path, quality, alpha, profile, error);
    default:
      return EncodeWithWic(image, path, format, quality, alpha, {}, profile, error);
  }
}

}  // namespace output
