/*
 * String rules over paths and extensions, and pixel passes over BGRA buffers, none of which keeps
 * state between calls. The extension tests compare exactly, so they need the lower-case, dotless
 * text that SourceExtension returns. For a copy, RunCropJob turns the cut pixels with
 * BakeOrientation and then calls Unpremultiply; a save skips that last step. Both passes split
 * their work into bands that write separate bytes, so the bands may finish in any order.
 * IsNearGray lets TakeRawPreview turn down a gray preview of a coloured picture.
 */
#include "viewer/region/crop_rules.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <initializer_list>
#include <new>

#include "platform/sys/band_pool.h"

namespace region {

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

}  // namespace region

namespace region::search {
namespace {

bool InTable(const std::wstring& ext, std::initializer_list<const wchar_t*> table) {
  for (const wchar_t* e : table)
    if (ext == e) return true;
  return false;
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

}  // namespace

std::wstring SourceExtension(const std::wstring& path) {
  std::wstring p = path;
  if (p.size() > 1) {
    // Cutting at the first "::" keeps the archive's own dot out of the search below:
    // "a.zip::b/C.PNG" becomes "b/C.PNG" and gives "png".
    const size_t sep = p.find(L"::");
    if (sep != std::wstring::npos) p = p.substr(sep + 2);
  }
  const size_t dot = p.rfind(L'.');
  const size_t slash = p.find_last_of(L"\\/");
  // A dot before the last separator belongs to a folder, so "v1.2/readme" has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return Lower(p.substr(dot + 1));
}

bool IsRawExtension(const std::wstring& ext) {
  return InTable(ext, {L"cr2", L"cr3", L"crw", L"nef", L"nrw", L"arw", L"srf", L"sr2", L"orf", L"rw2",
                       L"rwl", L"dng", L"raf", L"pef", L"ptx", L"srw", L"raw", L"3fr", L"fff", L"dcr",
                       L"kdc", L"k25", L"mrw", L"erf", L"mef", L"mdc", L"mos", L"iiq", L"x3f", L"bay",
                       L"eip", L"cap", L"rwz", L"r3d", L"drf", L"kc2", L"cs1", L"ia",  L"cri"});
}

bool IsVectorExtension(const std::wstring& ext) { return InTable(ext, {L"svg", L"svgz"}); }

bool IsSlowExtension(const std::wstring& ext) {
  return InTable(ext, {L"heif", L"heifs", L"heic", L"heics", L"avif", L"avifs", L"hif", L"jxl"});
}

std::wstring DefaultCropName(std::wstring path) {
  if (path.empty()) return L"crop";
  if (path.size() >= 2) {
    const size_t sep = path.find(L"::");
    if (sep != std::wstring::npos) path = path.substr(sep + 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path = path.substr(slash + 1);
  const size_t dot = path.rfind(L'.');
  // A dot at index 0 is part of the name: ".profile" becomes ".profile_crop", while "shot.tar.gz"
  // loses only its last part and becomes "shot.tar_crop".
  if (dot != std::wstring::npos && dot >= 1) path.resize(dot);
  // A path that ends in a separator has no leaf left here and gets the bare word.
  return path.empty() ? L"crop" : path + L"_crop";
}

std::wstring NameTail(const std::wstring& name) { return name.empty() ? std::wstring() : L"  " + name; }

std::uint32_t NextCropId(std::uint32_t counter) {
  const std::uint32_t next = counter + 1;
  // 0xFFFFFFFF + 1 wraps to 0, which CropWorker stores in busyId when its job is done, so no job
  // may carry it.
  return next == 0 ? 1 : next;
}

OutputFormat SaveFormatFor(std::wstring& path, unsigned filterIndex) {
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring ext;
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) ext = Lower(path.substr(dot + 1));
  struct Named {
    const wchar_t* ext;
    OutputFormat format;
  };
  static const Named kWritten[] = {{L"png", kOutPng},   {L"jpg", kOutJpeg},  {L"jpeg", kOutJpeg},
                                   {L"webp", kOutWebp}, {L"avif", kOutAvif}, {L"jxl", kOutJxl},
                                   {L"bmp", kOutBmp},   {L"tif", kOutTiff},  {L"tiff", kOutTiff}};
  for (const Named& n : kWritten)
    if (ext == n.ext) return n.format;
  const bool png = filterIndex == 2;
  // The typed name is extended, not replaced: "a.gif" with filter 2 becomes "a.gif.png". The
  // caller's string changes, so it must write to this path and not to an earlier copy.
  path += png ? L".png" : L".jpg";
  return png ? kOutPng : kOutJpeg;
}

std::uint32_t RotationOnlyOrientation(std::uint32_t code) {
  switch (code) {
    case 3: case 4: return 3;
    case 5: case 6: return 6;
    case 7: case 8: return 8;
    default: return 1;
  }
}

void Unpremultiply(std::vector<std::uint8_t>& bgra) {
  const size_t n = bgra.size() / 4;
  std::uint8_t* const base = bgra.data();
  // Pixels stand alone, so bands of the buffer on the band pool give the same bytes as one pass.
  constexpr size_t kBand = size_t{1} << 20;  // pixels
  // The band count is rounded up, and an empty buffer gives none. With 1,500,000 pixels there are
  // two bands, and the second stops at n instead of at 2,097,152.
  plat::RunBands((n + kBand - 1) / kBand, [&](size_t band) {
    std::uint8_t* p = base + band * kBand * 4;
    const size_t end = std::min(n, (band + 1) * kBand);
    for (size_t i = band * kBand; i < end; ++i, p += 4) {
      const unsigned a = p[3];
      // Alpha 0 would divide by zero below, and 255 would leave the colours as they are.
      if (a == 0 || a == 255) continue;
      // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
      // min is needed because a colour above its alpha would pass 255 and wrap in the byte.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
  });
}

bool ClipboardStillOurs(std::uint32_t atPress, std::uint32_t now, std::uint32_t ownBefore, std::uint32_t ownAfter) {
  // With ownBefore 7 and ownAfter 9, a press at 7 still counts when the number is 9, but not at
  // 10.
  return now == atPress || (atPress == ownBefore && now == ownAfter);
}

}  // namespace region::search

namespace region {

namespace {

// Where the output pixel (x, y) comes from in the W x H source, for EXIF code O (the upright
// picture of the stored one).
template <int O>
inline std::uint64_t SourceIndex(std::uint32_t x, std::uint32_t y, std::uint32_t W, std::uint32_t H) {
  // For code 6 and a 3 x 2 source the output is 2 wide and 3 high; its pixel (0, 0) reads sx = 0,
  // sy = 1, which is index 3, the stored bottom left corner.
  std::uint32_t sx, sy;
  if constexpr (O == 2) sx = W - 1 - x, sy = y;
  else if constexpr (O == 3) sx = W - 1 - x, sy = H - 1 - y;
  else if constexpr (O == 4) sx = x, sy = H - 1 - y;
  else if constexpr (O == 5) sx = y, sy = x;
  else if constexpr (O == 6) sx = y, sy = H - 1 - x;
  else if constexpr (O == 7) sx = W - 1 - y, sy = H - 1 - x;
  else sx = W - 1 - y, sy = x;  // 8
  // Widening sy first keeps the product from overflowing 32 bits.
  return std::uint64_t{sy} * W + sx;
}

constexpr std::uint32_t kTile = 64;

// The output rows [y0, y1) in tiles of kTile x kTile pixels, so that a quarter turn of a large
// picture reads and writes cache lines whole.
template <int O>
void Turn(const std::uint32_t* src, std::uint32_t* dst, std::uint32_t W, std::uint32_t H, std::uint32_t nw,
          std::uint32_t y0, std::uint32_t y1) {
  // Tiles run across the band while the rows inside each run down it, so a quarter turn stays
  // within a small block of the source for 64 x 64 pixels.
  for (std::uint32_t tx = 0; tx < nw; tx += kTile) {
    const std::uint32_t xEnd = std::min(nw, tx + kTile);
    for (std::uint32_t y = y0; y < y1; ++y) {
      std::uint32_t* row = dst + std::uint64_t{y} * nw;
      for (std::uint32_t x = tx; x < xEnd; ++x) row[x] = src[SourceIndex<O>(x, y, W, H)];
    }
  }
}

// One band of output rows of the turn for `orientation`.
void TurnRows(int orientation, const std::uint32_t* src, std::uint32_t* dst, std::uint32_t W, std::uint32_t H,
              std::uint32_t nw, std::uint32_t y0, std::uint32_t y1) {
  // Choosing the code here, once per band, lets SourceIndex settle its branches at compile time
  // instead of per pixel. The default serves 8, since BakeOrientation passes only 2 to 8.
  switch (orientation) {
    case 2: Turn<2>(src, dst, W, H, nw, y0, y1); break;
    case 3: Turn<3>(src, dst, W, H, nw, y0, y1); break;
    case 4: Turn<4>(src, dst, W, H, nw, y0, y1); break;
    case 5: Turn<5>(src, dst, W, H, nw, y0, y1); break;
    case 6: Turn<6>(src, dst, W, H, nw, y0, y1); break;
    case 7: Turn<7>(src, dst, W, H, nw, y0, y1); break;
    default: Turn<8>(src, dst, W, H, nw, y0, y1); break;
  }
}

}  // namespace

// The picture's own orientation rule (the one ImageData::ApplyOrientation keeps), turned into a
// new buffer and copied back over the vector.
bool BakeOrientation(std::vector<std::uint8_t>& bgra, int& width, int& height, int orientation) {
  // Code 1 and unknown codes count as success with nothing to do, even when the sizes are not
  // valid.
  if (orientation < 2 || orientation > 8) return true;
  if (width <= 0 || height <= 0) return false;
  const std::uint32_t W = static_cast<std::uint32_t>(width), H = static_cast<std::uint32_t>(height);
  if (!vrellcore::ImageSizeAllowed(W, H)) return false;
  const std::uint64_t bytes = std::uint64_t{W} * H * 4;
  // A short buffer is refused before anything is read. The checks and the allocation all come
  // before the first write to the vector, so a false return leaves it whole.
  if (bgra.size() < bytes) return false;
  // Codes 5 to 8 swap the sides: 300 x 200 becomes 200 x 300. The byte count stays the same, so
  // the vector needs no resize.
  const bool swap = orientation >= 5;
  const std::uint32_t nw = swap ? H : W, nh = swap ? W : H;
  const std::shared_ptr<std::uint8_t[]> turned = vrellcore::AllocatePixels(bytes);
  if (!turned) return false;
  const auto* src = reinterpret_cast<const std::uint32_t*>(bgra.data());
  auto* dst = reinterpret_cast<std::uint32_t*>(turned.get());
  // Each band writes its own output rows (a row of tiles) and the copy back its own bytes, so
  // the band pool's result is the one pass's.
  plat::RunBands((nh + kTile - 1) / kTile, [&](size_t band) {
    const auto y0 = static_cast<std::uint32_t>(band * kTile);
    TurnRows(orientation, src, dst, W, H, nw, y0, std::min(nh, y0 + kTile));
  });
  // Bands of 8 MiB: a 20 MiB picture takes three, the last one copying 4 MiB. This must start
  // after the turn is complete, because the turn still reads the vector.
  constexpr std::uint64_t kCopyBand = std::uint64_t{8} << 20;
  plat::RunBands(static_cast<size_t>((bytes + kCopyBand - 1) / kCopyBand), [&](size_t band) {
    const std::uint64_t at = band * kCopyBand;
    std::memcpy(bgra.data() + at, turned.get() + at, static_cast<size_t>(std::min(kCopyBand, bytes - at)));
  });
  width = static_cast<int>(nw);
  height = static_cast<int>(nh);
  return true;
}

bool IsNearGray(const vrellcore::ImageData& image) {
  // No pixels counts as not gray, so for a job without a source picture TakeRawPreview turns down
  // a gray preview.
  if (!image.pixels || image.width == 0 || image.height == 0) return false;
  const std::uint64_t n = static_cast<std::uint64_t>(image.width) * image.height;
  // For 1000 x 1000 pixels the step is 15, which gives 66,667 samples.
  const std::uint64_t step = n <= 65536 ? 1 : n / 65536;
  std::uint64_t sum = 0, samples = 0;
  for (std::uint64_t i = 0; i < n; i += step) {
    // The row offset uses the stride, as rows may be longer than width * 4.
    const std::uint8_t* p = image.pixels.get() + (i / image.width) * image.stride + (i % image.width) * 4;
    sum += static_cast<unsigned>(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
    ++samples;
  }
  // The same test as sum / samples < 1.5, kept in whole numbers.
  return 2 * sum < 3 * samples;
}

}  // namespace region
