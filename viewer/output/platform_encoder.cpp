// JPEG, PNG, BMP and TIFF through the imaging component's encoders, the 8-bit palette PNG
// through libimagequant, and the source metadata they carry over.
#include <fcntl.h>
#include <sys/stat.h>
#include <libimagequant.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "platform/imaging/image_encode.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/output/platform_encoder.h"

namespace output {
namespace {

namespace img = plat::imaging;

int OpenOutput(const std::wstring& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
  // link's target is not truncated. The umask narrows the mode 0666.
  return ::open(plat::PathToOs(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Closes the output; a failed encode (or close) removes it.
bool FinishOutput(int fd, const std::wstring& path, bool ok) {
  struct stat st{};
  // Asked before the close, while the descriptor still names the opened file.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Some file systems report a failed write only at close, so its result counts as part of the
  // encode.
  if (::close(fd) != 0) ok = false;
  // Only a file of ours goes: a device or a pipe named as the output stays.
  if (!ok && regular) ::unlink(plat::PathToOs(path).c_str());
  return ok;
}

// Owns the three libimagequant handles, so each early return of EncodeQuantizedPng frees whichever
// of them exist by then.
struct Liq {
  liq_attr* attr = nullptr;
  liq_image* image = nullptr;
  liq_result* result = nullptr;
  ~Liq() {
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    if (attr) liq_attr_destroy(attr);
  }
};

// Reduces the picture to a palette of at most 256 colours and writes one index byte per pixel. The
// descriptor stays open: the caller passes the result to FinishOutput, which closes it and deletes
// a failed file.
bool EncodeQuantizedPng(int fd, const vrellcore::ImageData& image, int quality, const std::vector<std::uint8_t>& icc,
                        std::wstring& error) {
  // libimagequant keeps a pointer to these pixels instead of copying them. Declared before liq,
  // the buffer is destroyed after the image that refers to it.
  std::vector<std::uint8_t> rgba = ToStraightRgba(image);
  Liq liq;
  liq.attr = liq_attr_create();
  if (!liq.attr) {
    error = L"libimagequant 초기화 실패";
    return false;
  }
  // A minimum of 0 means that a picture is not refused for missing a quality floor; the clamped
  // value sets the upper aim alone.
  liq_set_quality(liq.attr, 0, std::clamp(quality, 1, 100));
  liq.image = liq_image_create_rgba(liq.attr, rgba.data(), int(image.width), int(image.height), 0);
  if (!liq.image || liq_image_quantize(liq.image, liq.attr, &liq.result) != LIQ_OK || !liq.result) {
    error = L"이미지 양자화 실패";
    return false;
  }
  // Has to come before the remapping below, which is the step that dithers.
  liq_set_dithering_level(liq.result, 1.0f);
  std::vector<std::uint8_t> indices(size_t(image.width) * image.height);
  std::vector<unsigned char*> rows(image.height);
  // The library writes through row pointers; these point into one gapless plane, so the stride
  // given to the PNG encoder is simply the width.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = indices.data() + size_t(y) * image.width;
  if (liq_write_remapped_image_rows(liq.result, liq.image, rows.data()) != LIQ_OK) {
    error = L"이미지 양자화 실패";
    return false;
  }
  // Read after the remapping, since that step may still refine the palette's colours.
  const liq_palette* palette = liq_get_palette(liq.result);
  if (!palette) {
    error = L"팔레트 획득 실패";
    return false;
  }
  img::EncodePixels px;
  px.data = indices.data();
  px.width = image.width;
  px.height = image.height;
  px.stride = image.width;
  px.channels = 1;
  for (unsigned i = 0; i < palette->count && i < 256; ++i) {
    const liq_color c = palette->entries[i];
    // Packed as 0xAARRGGBB: alpha 255, red 16, green 32 and blue 48 give 0xFF102030.
    px.palette.push_back(std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
  }
  img::EncodeExtras extras;
  extras.icc = &icc;
  if (!img::EncodePng(fd, px, extras).empty()) {
    error = L"PNG(양자화) 인코딩 실패";
    return false;
  }
  return true;
}

}  // namespace

bool OpaquePixels(const vrellcore::ImageData& image) {
  // Two pixels at a time: both alpha bytes of each 8-byte word must be 255.
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
  for (uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.pixels.get() + size_t(y) * image.stride;
    uint32_t x = 0;
    for (; x + 2 <= image.width; x += 2) {
      std::uint64_t two;
      // memcpy because a row need not start on an 8-byte boundary, where reading through a cast
      // pointer would be undefined. On a little-endian machine the mask covers bytes 3 and 7, the
      // two alphas.
      std::memcpy(&two, p + size_t(x) * 4, 8);
      if ((two & kAlphas) != kAlphas) return false;
    }
    // The last pixel of an odd width: with width 5 the pairs cover 0 to 3 and pixel 4 is tested
    // here.
    if (x < image.width && p[size_t(x) * 4 + 3] != 255) return false;
  }
  return true;
}

img::MetadataBlocks ReadSourceMetadata(const std::wstring& source, bool stripGps) {
  if (source.empty() || source.find(L"::") != std::wstring::npos) return {};
  std::vector<std::uint8_t> bytes;
  if (!vrellcore::ReadWholeFile(source, bytes, nullptr, nullptr)) return {};
  img::MetadataBlocks m = img::ReadMetadataBlocks(bytes.data(), bytes.size());
  if (stripGps) img::StripLocation(m);
  return m;
}

bool EncodeWithBlocks(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                      bool alpha, bool quantizePng, const img::MetadataBlocks* metadata,
                      const std::vector<std::uint8_t>& icc, std::wstring& error) {
  // This check and the next one come before OpenOutput, which truncates, so a rejected call leaves
  // an existing file unchanged.
  if (format != kOutJpeg && format != kOutPng && format != kOutBmp && format != kOutTiff) {
    error = L"WIC 대상 포맷 아님";
    return false;
  }
  if (!image.IsValid() || !vrellcore::ImageSizeAllowed(image.width, image.height) ||
      image.stride < uint64_t(image.width) * 4) {
    error = L"프레임 크기 설정 실패";
    return false;
  }
  const int fd = OpenOutput(path);
  if (fd < 0) {
    error = L"출력 파일을 열 수 없습니다";
    return false;
  }
  // The palette road takes neither alpha nor metadata: transparency travels in the palette
  // entries, and the blocks are not passed on.
  if (format == kOutPng && quantizePng) return FinishOutput(fd, path, EncodeQuantizedPng(fd, image, quality, icc, error));
  // A non-empty hook text forces a failure after the file has been opened, which exercises the
  // removal in FinishOutput.
  if (const char* fail = foundation::HookText(foundation::Hook::ConvertFailCommit); fail && *fail) {
    error = L"인코딩 commit 실패";
    return FinishOutput(fd, path, false);
  }
  // An alpha channel that is opaque everywhere says nothing: such a picture is written as RGB.
  const bool wide = alpha && (format == kOutPng || format == kOutTiff) && !OpaquePixels(image);
  // An opaque picture goes to the JPEG coder as it is (B, G, R and an ignored fourth byte):
  // flattened on white it would be the same colours, at the cost of one more whole copy.
  const bool direct = format == kOutJpeg && OpaquePixels(image);
  // Stays empty on the direct road, where the encoder reads the image's own memory.
  std::vector<std::uint8_t> pixels;
  if (wide) {
    pixels = ToStraightRgba(image);
    // ToStraightRgba puts red first while the encoder is fed blue first, so the two bytes change
    // places.
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  } else if (!direct) {
    pixels = ToFlattenedBgr(image);
  }
  img::EncodePixels px;
  px.data = direct ? image.pixels.get() : pixels.data();
  px.width = image.width;
  px.height = image.height;
  px.channels = wide || direct ? 4 : 3;
  // The copies have no row padding: at width 100 a row takes 400 bytes with alpha and 300 without.
  // The direct road has to keep the image's own stride, which may be larger.
  px.stride = direct ? size_t(image.stride) : size_t(image.width) * px.channels;
  img::EncodeExtras extras;
  extras.icc = format == kOutBmp ? nullptr : &icc;
  extras.metadata = metadata;
  extras.quality = quality;
  std::string note;
  extras.note = &note;
  std::string failed;
  switch (format) {
    case kOutJpeg: failed = img::EncodeJpeg(fd, px, extras); break;
    case kOutPng: failed = img::EncodePng(fd, px, extras); break;
    case kOutTiff: failed = img::EncodeTiff(fd, px, extras); break;
    default: failed = img::EncodeBmp(fd, px); break;
  }
  // A note is logged whether or not the encode succeeded; it does not change the result.
  if (!note.empty()) perf::Log("convert", "metadata left out: %s%ls", note.c_str(), path.c_str());
  if (!failed.empty()) error = L"픽셀 쓰기 실패";
  return FinishOutput(fd, path, failed.empty());
}

bool EncodeWithWic(const vrellcore::ImageData& image, const std::wstring& path, OutputFormat format, int quality,
                   bool alpha, const WicExtras& extras, const std::vector<std::uint8_t>& icc, std::wstring& error) {
  img::MetadataBlocks metadata;
  // Skips reading the source file for BMP and the palette PNG, whose encoders are given no
  // metadata.
  if (!extras.metadataSource.empty() && format != kOutBmp && !(format == kOutPng && extras.quantizePng))
    metadata = ReadSourceMetadata(extras.metadataSource, extras.stripGps);
  return EncodeWithBlocks(image, path, format, quality, alpha, extras.quantizePng,
                          metadata.Empty() ? nullptr : &metadata, icc, error);
}

}  // namespace output
