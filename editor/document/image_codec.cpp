// The codec side of the image writer: extension to format, the encoders of the imaging
// component and libwebp behind the safe write, and the decode of a file's first frame.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/bgra_ops.h"
#include "editor/document/core_decode.h"
#include "editor/document/image_writer.h"
#include "platform/fs/read_open.h"
#include "platform/imaging/encode_sink.h"
#include "platform/imaging/exif_tree.h"
#include "platform/imaging/image_encode.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/metadata_blocks.h"
#include "platform/imaging/webp_codec.h"
#include "platform/text/text.h"

namespace ImageWriter {
namespace {

// Kept per thread, so a save on one thread does not overwrite the code another is about to read.
thread_local std::uint32_t t_lastError = 0;

// The largest file the editor reads into memory: a picture of 16383 × 16383 BGRA is below it.
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFFull;

// Reads errno, so it must run right after the failed write, before another call can change it.
std::uint32_t WriteStepError() {
  return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? kErrDiskFull : kErrWriteFault;
}

// The result of a PNG, JPEG or BMP encode into the temporary file: a failed step is logged
// with its HRESULT (a failed write as the HRESULT of its system error) and the image's size.
std::uint32_t EncodeStep(const std::string& failed, const plat::imaging::EncodePixels& px) {
  if (failed.empty()) return 0;
  // The error is taken before the logging call, which could change errno. A failed write returns
  // the plain system code and only the log gets it in HRESULT form; any other failed step returns
  // kEFail.
  const std::uint32_t error = failed == "write" ? WriteStepError() : kEFail;
  const std::uint32_t hr = failed == "write" ? 0x80070000u | error : kEFail;
  editorlog::Log(L"ImageWriter: WIC 인코딩 실패 hr=0x%08X (%dx%d)", hr, static_cast<int>(px.width),
                 static_cast<int>(px.height));
  return error;
}

// libwebp that gives no data fails the save without a code; a failed write keeps its error.
std::uint32_t WebpStep(const std::string& failed) {
  if (failed.empty()) return 0;
  return failed == "write" ? WriteStepError() : kFailedWithoutCode;
}

// Only describes the pixels and does not copy them: the buffer behind data must outlive the
// encode. The stride is in bytes.
plat::imaging::EncodePixels Pixels(const std::uint8_t* data, int width, int height, std::size_t stride, int channels) {
  plat::imaging::EncodePixels px;
  px.data = data;
  px.width = static_cast<std::uint32_t>(width);
  px.height = static_cast<std::uint32_t>(height);
  px.stride = stride;
  px.channels = channels;
  return px;
}

// The first positive value wins, X before Y, with 96 when neither is positive. It is rounded to
// the nearest integer, so 143.6 gives 144.
int DpiOf(double dpiX, double dpiY) {
  const double d = dpiX > 0 ? dpiX : dpiY > 0 ? dpiY : 96.0;
  return static_cast<int>(d + 0.5);
}

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& out, std::uint32_t* error) {
  int fd = -1;
  struct stat st {};
  const plat::ReadOpen r = plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st);
  if (r != plat::ReadOpen::Ok) {
    *error = r == plat::ReadOpen::NotRegular ? kEInvalidArg : 0x80070002u;
    return false;
  }
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    close(fd);
    *error = 0x80070008u;
    return false;
  }
  try {
    out.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    close(fd);
    *error = 0x8007000Eu;
    return false;
  }
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until the size taken at
  // opening is reached. An interrupted read is repeated. If the file ends early, the buffer is cut
  // to what arrived; bytes added after opening are not read.
  while (got < out.size()) {
    const ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  out.resize(got);
  if (got == 0) {
    *error = 0x88982F50u;  // no codec takes an empty file
    return false;
  }
  return true;
}

// The orientation tag (274) of IFD0 by its stored type: BYTE, SHORT and LONG as they are,
// SSHORT only when positive, SLONG below 1 as 0; any other type gives 0.
long long OrientationValue(const plat::imaging::ExifTree& tree) {
  const plat::imaging::ExifEntry* e = tree.ifd0.Find(274);
  if (!e || e->count < 1) return 0;
  const std::vector<std::uint8_t>& v = e->value;
  // Bytes are put together in the order the EXIF block declares: 06 00 in little-endian and 00 06
  // in big-endian both give 6.
  auto unsigned16 = [&] { return tree.littleEndian ? v[0] | v[1] << 8 : v[0] << 8 | v[1]; };
  // The highest byte is cast to unsigned before its shift, because a value of 128 or more shifted
  // by 24 would not fit a signed int.
  auto unsigned32 = [&] {
    return tree.littleEndian ? static_cast<std::uint32_t>(v[0] | v[1] << 8 | v[2] << 16) | static_cast<std::uint32_t>(v[3]) << 24
                             : static_cast<std::uint32_t>(v[3] | v[2] << 8 | v[1] << 16) | static_cast<std::uint32_t>(v[0]) << 24;
  };
  // Each case checks the length of the stored value before reading it, since the count alone does
  // not show that enough bytes are there.
  switch (e->type) {
    case 1: return v.size() >= 1 ? v[0] : 0;
    case 3: return v.size() >= 2 ? unsigned16() : 0;
    case 4: return v.size() >= 4 ? static_cast<long long>(unsigned32()) : 0;
    case 8: {
      if (v.size() < 2) return 0;
      const auto s = static_cast<std::int16_t>(unsigned16());
      return s > 0 ? s : 0;
    }
    case 9: {
      if (v.size() < 4) return 0;
      const auto s = static_cast<std::int32_t>(unsigned32());
      return s < 1 ? 0 : s;
    }
    default: return 0;
  }
}

// Missing or unreadable EXIF data and values outside 1..8 all give 1, which leaves the picture as
// stored.
unsigned OrientationOf(const std::vector<std::uint8_t>& bytes) {
  const plat::imaging::MetadataBlocks blocks = plat::imaging::ReadMetadataBlocks(bytes.data(), bytes.size());
  if (blocks.exif.empty()) return 1;
  plat::imaging::ExifTree tree;
  if (!plat::imaging::ParseExif(blocks.exif.data(), blocks.exif.size(), tree)) return 1;
  const long long v = OrientationValue(tree);
  return v >= 1 && v <= 8 ? static_cast<unsigned>(v) : 1;
}

// True means that the picture must be refused, and the reason is already logged. LoadFile calls it
// before allocating, so a huge size declared in a header never reaches the allocation. A side of 0
// is refused too.
bool LogRefusedSide(std::uint32_t w, std::uint32_t h, const std::wstring& path) {
  if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(kMaxSide) || h > static_cast<std::uint32_t>(kMaxSide)) {
    editorlog::Log(L"ImageWriter: 디코드 거절 %ux%u — 한 변 상한 %d (%s)", w, h, kMaxSide, path.c_str());
    return true;
  }
  return false;
}

// The frame as straight BGRA: formats that are already 8-bit BGRA are copied, the others
// converted to premultiplied BGRA and divided back.
bool FrameToBgra(plat::imaging::Frame& frame, SBgraImage& out) {
  const plat::imaging::PixelFormat f = frame.Format();
  if (f == plat::imaging::kFormat32bppBGRA || f == plat::imaging::kFormat32bppBGR) {
    if (!frame.CopyRows(0, frame.Height(), out.pixels.data(), static_cast<std::size_t>(out.stride))) return false;
    // The fourth byte of this format carries no alpha, so it is set to opaque; otherwise
    // LoadFile's alpha scan could take it for transparency.
    if (f == plat::imaging::kFormat32bppBGR)
      for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return true;
  }
  if (!plat::imaging::ConvertToPbgra(frame, out.pixels.data(), static_cast<std::size_t>(out.stride))) return false;
  for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
    std::uint8_t* p = &out.pixels[i];
    const unsigned a = p[3];
    if (a == 255) continue;
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    // Divides the alpha out with rounding: colour 64 at alpha 128 gives (64 · 255 + 64) / 128 =
    // 128. The limit of 255 catches a colour larger than its alpha, which would not fit a byte.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
  }
  return true;
}

}  // namespace

std::uint32_t LastError() { return t_lastError; }
void SetLastError(std::uint32_t code) { t_lastError = code; }

int FormatFromExtension(const std::wstring& path) {
  std::wstring ext = editorpath::LowerExtension(path);
  // Accepts a bare extension as well: "png" has no dot, so it is looked up as ".png".
  if (ext.empty() && path.find(L'.') == std::wstring::npos) ext = editorpath::LowerExtension(L"." + path);
  if (ext == L"png") return kPng;
  if (ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif") return kJpeg;
  if (ext == L"bmp") return kBmp;
  if (ext == L"webp") return kWebp;
  return kUnknown;
}

// Produces packed rows of three bytes per pixel, blending an image with alpha onto white. The
// fourth byte of an opaque image is ignored. False means that memory ran out.
bool ToBgr24(const SBgraImage& image, std::vector<std::uint8_t>& out) {
  const std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  try {
    out.resize(3 * w * h);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = image.pixels.data() + y * static_cast<std::size_t>(image.stride);
    std::uint8_t* d = out.data() + y * 3 * w;
    if (!image.hasAlpha) {
      for (std::size_t x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      continue;
    }
    for (std::size_t x = 0; x < w; ++x, s += 4, d += 3) {
      const int a = s[3];
      // The constant is 255 · 255 + 127: the first part puts white under the colour and keeps the
      // sum from going negative, the second rounds. Black at alpha 128 gives (−32640 + 65152) /
      // 255 = 127, alpha 0 gives 255, and alpha 255 returns the colour unchanged.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((a * (s[c] - 255) + 65152) / 255);
    }
  }
  return true;
}

// Values 2 to 4 are done in place: 2 mirrors the rows, 4 reverses their order, and 3 does both,
// which is a half turn. Values 5 to 8 swap the sides and need a second image; if that fails, the
// result is false and the caller keeps the picture as it was.
bool ApplyOrientation(SBgraImage& image, unsigned orientation) {
  if (orientation < 2 || orientation > 8) return true;
  const std::size_t w = static_cast<std::size_t>(image.width), stride = static_cast<std::size_t>(image.stride);
  if (orientation <= 4) {
    if (orientation == 2 || orientation == 3)
      for (int y = 0; y < image.height; ++y) {
        // Pixels are reversed as 32-bit units so that the four channels of each stay in order.
        auto* row = reinterpret_cast<std::uint32_t*>(image.pixels.data() + y * stride);
        std::reverse(row, row + w);
      }
    if (orientation == 3 || orientation == 4)
      for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.pixels.begin() + top * stride, image.pixels.begin() + top * stride + stride,
                         image.pixels.begin() + bottom * stride);
    return true;
  }
  SBgraImage turned;
  if (!BgraImage::Rotate(image, orientation, turned)) return false;
  // The alpha flag is carried over explicitly, because LoadFile determines it before turning and
  // does not scan again.
  turned.hasAlpha = image.hasAlpha;
  image = std::move(turned);
  return true;
}

// Takes one of three routes: PNG and WebP with alpha keep all four channels, an opaque JPEG is
// encoded from the raster directly, and the rest goes through a 24-bit copy. An image with alpha
// therefore ends up on white in a JPEG or BMP.
bool SaveImage(const SBgraImage& image, int format, int quality, const std::wstring& path, bool failIfExists,
               double dpiX, double dpiY) {
  if (!image.Valid() || path.empty()) return false;
  SetLastError(0);
  // A picture beyond WebP's side limit is written as PNG instead, while the path stays as given.
  if (format == kWebp && (image.width > static_cast<int>(plat::imaging::kWebpMaxSide) ||
                          image.height > static_cast<int>(plat::imaging::kWebpMaxSide)))
    format = kPng;
  quality = std::clamp(quality, 1, 100);
  const int dpi = DpiOf(dpiX, dpiY);
  const std::size_t stride = static_cast<std::size_t>(image.stride);
  if (image.hasAlpha && (format == kPng || format == kWebp)) {
    const plat::imaging::EncodePixels px = Pixels(image.pixels.data(), image.width, image.height, stride, 4);
    return WriteEncoded(
        [&](int fd) -> std::uint32_t {
          if (format == kWebp) return WebpStep(plat::imaging::EncodeWebp(fd, px, quality));
          plat::imaging::EncodeExtras extras;
          extras.dpi = dpi;
          return EncodeStep(plat::imaging::EncodePng(fd, px, extras), px);
        },
        path, failIfExists);
  }
  if (!image.hasAlpha && format == kJpeg) {
    // Opaque rows go to the JPEG encoder as they are: it skips the fourth byte itself.
    const plat::imaging::EncodePixels px = Pixels(image.pixels.data(), image.width, image.height, stride, 4);
    return WriteEncoded(
        [&](int fd) -> std::uint32_t {
          plat::imaging::EncodeExtras extras;
          extras.dpi = dpi;
          extras.quality = quality;
          // Full chroma starts at quality 90, and 89 does not get it. The 24-bit JPEG route below
          // uses the same threshold, so both must change together.
          extras.fullChroma = quality >= 90;
          return EncodeStep(plat::imaging::EncodeJpeg(fd, px, extras), px);
        },
        path, failIfExists);
  }
  std::vector<std::uint8_t> bgr;
  if (!ToBgr24(image, bgr)) {
    SetLastError(kErrNotEnoughMemory);
    return false;
  }
  const plat::imaging::EncodePixels px =
      Pixels(bgr.data(), image.width, image.height, 3 * static_cast<std::size_t>(image.width), 3);
  return WriteEncoded(
      [&](int fd) -> std::uint32_t {
        plat::imaging::EncodeExtras extras;
        extras.dpi = dpi;
        extras.quality = quality;
        switch (format) {
          case kJpeg:
            extras.fullChroma = quality >= 90;
            return EncodeStep(plat::imaging::EncodeJpeg(fd, px, extras), px);
          case kBmp:
            return EncodeStep(plat::imaging::EncodeBmp(fd, px), px);
          case kWebp:
            return WebpStep(plat::imaging::EncodeWebp(fd, px, quality));
          // An unknown format also ends here and is written as PNG.
          default:
            return EncodeStep(plat::imaging::EncodePng(fd, px, extras), px);
        }
      },
      path, failIfExists);
}

// The content, not the extension, picks the decoder: the core one first, then WebP, then the
// imaging component. After decoding, the alpha flag is set from the pixels and the orientation
// applied. Every failure returns null.
std::shared_ptr<SBgraImage> LoadFile(const std::wstring& path) {
  if (path.empty()) return {};
  std::vector<std::uint8_t> bytes;
  std::uint32_t hr = 0;
  if (!ReadWholeFile(path, bytes, &hr)) {
    editorlog::Log(L"ImageWriter: 파일 디코드 실패 hr=0x%08X — %s", hr, path.c_str());
    return {};
  }
  auto image = std::make_shared<SBgraImage>();
  bool decoded = false;
  unsigned orientation = 0;  // 0: the file's EXIF says
  if (CoreDecodes(bytes)) {
    switch (DecodeWithCore(bytes, path, LogRefusedSide, *image, orientation)) {
      case CoreDecode::Decoded: decoded = true; break;
      // The size check has already logged the refusal, so this returns without the general failure
      // message.
      case CoreDecode::Refused: return {};
      case CoreDecode::OutOfMemory: hr = 0x8007000Eu; break;
      case CoreDecode::Failed: hr = 0x88982F50u; break;
    }
  } else if (plat::imaging::IsWebp(bytes.data(), bytes.size())) {
    std::uint32_t w = 0, h = 0;
    // The size is read first, so that the side limit is checked and the buffer allocated before
    // any pixels are decoded.
    if (!plat::imaging::WebpSize(bytes.data(), bytes.size(), &w, &h)) {
      hr = 0x88982F50u;
    } else if (LogRefusedSide(w, h, path)) {
      return {};
    } else if (!BgraImage::Allocate(*image, static_cast<int>(w), static_cast<int>(h), false)) {
      hr = 0x8007000Eu;
    } else {
      decoded = plat::imaging::DecodeWebpBgra(bytes.data(), bytes.size(), image->pixels.data(),
                                              static_cast<std::size_t>(image->stride), nullptr);
      if (!decoded) hr = kEFail;
    }
  } else {
    plat::imaging::Factory* factory = plat::imaging::CreateFactory();
    if (!factory) {
      hr = kEFail;
    } else {
      {
        std::unique_ptr<plat::imaging::Decoder> decoder = factory->CreateDecoderFromMemory(bytes.data(), bytes.size());
        std::unique_ptr<plat::imaging::Frame> frame = decoder ? decoder->GetFrame(0) : nullptr;
        if (!frame) {
          hr = 0x88982F50u;  // no codec takes it
        } else if (LogRefusedSide(frame->Width(), frame->Height(), path)) {
          factory->Release();
          return {};
        } else if (!BgraImage::Allocate(*image, static_cast<int>(frame->Width()), static_cast<int>(frame->Height()),
                                        false)) {
          hr = 0x8007000Eu;
        } else {
          decoded = FrameToBgra(*frame, *image);
          if (!decoded) hr = kEFail;
        }
      }
      factory->Release();
    }
  }
  if (!decoded) {
    editorlog::Log(L"ImageWriter: 파일 디코드 실패 hr=0x%08X — %s", hr, path.c_str());
    return {};
  }
  // The flag follows the pixels, not the file's format: a single alpha below 255 sets it. A fully
  // opaque picture from a format with alpha thus takes the opaque routes in SaveImage.
  image->hasAlpha = false;
  for (std::size_t i = 3; i < image->pixels.size(); i += 4)
    if (image->pixels[i] != 255) {
      image->hasAlpha = true;
      break;
    }
  if (orientation == 0) orientation = OrientationOf(bytes);
  if (orientation > 1) {
    // The old sides are kept for the log, because a quarter turn swaps them: 4000 × 3000 with
    // orientation 6 becomes 3000 × 4000. If the turn fails, the picture is still opened, as
    // stored.
    const int w0 = image->width, h0 = image->height;
    if (ApplyOrientation(*image, orientation))
      editorlog::Log(L"ImageWriter: EXIF 방향 %u 적용 %ux%u → %dx%d — %s", orientation, w0, h0, image->width,
                     image->height, path.c_str());
    else
      editorlog::Log(L"ImageWriter: EXIF 방향 %u 적용 실패 (메모리 부족) — 그대로 연다: %s", orientation, path.c_str());
  }
  return image;
}

// Returns 0 on success. An opaque image is encoded from a 24-bit copy, one with alpha from its own
// pixels.
std::uint32_t EncodePngToStream(const SBgraImage& image, std::vector<std::uint8_t>* stream) {
  if (!stream || !image.Valid()) return kEInvalidArg;
  std::vector<std::uint8_t> bgr;
  const bool alpha = image.hasAlpha;
  if (!alpha && !ToBgr24(image, bgr)) return kEFail;
  const plat::imaging::EncodePixels px =
      alpha ? Pixels(image.pixels.data(), image.width, image.height, static_cast<std::size_t>(image.stride), 4)
            : Pixels(bgr.data(), image.width, image.height, 3 * static_cast<std::size_t>(image.width), 3);
  // The encoder writes into a descriptor; a memory file keeps the bytes off the disk.
  const int fd = memfd_create("pellavo-png", MFD_CLOEXEC);
  if (fd < 0) return kEFail;
  plat::imaging::EncodeExtras extras;
  extras.dpi = 96;
  std::uint32_t result = plat::imaging::EncodePng(fd, px, extras).empty() ? 0 : kEFail;
  // After the encode the file position stands at the end of the written bytes, so it gives the
  // size. A size of 0 counts as a failure.
  const off_t size = result == 0 ? lseek(fd, 0, SEEK_CUR) : -1;
  if (size <= 0) result = kEFail;
  if (result == 0) {
    try {
      stream->resize(static_cast<std::size_t>(size));
      // Reads from offset 0 without moving the position, so no rewind is needed. A short read
      // counts as a failure.
      if (pread(fd, stream->data(), stream->size(), 0) != size) result = kEFail;
    } catch (const std::bad_alloc&) {
      result = kEFail;
    }
  }
  close(fd);
  // A failed encode or read leaves the caller an empty vector, not a partial PNG.
  if (result != 0) stream->clear();
  return result;
}

}  // namespace ImageWriter
