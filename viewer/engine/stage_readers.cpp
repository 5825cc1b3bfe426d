/*
 * Reads just enough of a file to learn its size, orientation and thumbnail before a full decode,
 * and halves pictures that are already decoded. The JPEG path hands the same head bytes first to
 * the EXIF parser and then to a marker walk that looks for the frame size. The PNG path reads
 * fixed offsets instead.
 */
#include "viewer/engine/stage_readers.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "core/base/perf_log.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace engine {

using vrellcore::AllocatePixels;
using vrellcore::ImageData;
using vrellcore::JpegExifHead;
using vrellcore::ParseJpegExifHead;
using vrellcore::kMaxImageBytes;
using vrellcore::kMaxImageSide;

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
// conditions).
bool IsStartOfFrame(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

void ScanFrameSize(const std::uint8_t* d, std::size_t size, std::uint32_t* width, std::uint32_t* height) {
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8 || size <= 6) return;
  std::size_t p = 2;
  // Walks from marker to marker and gives up, leaving the sizes alone, at the first byte that is
  // not FF or where the head ends.
  while (p + 4 < size && d[p] == 0xFF) {
    const std::uint8_t m = d[p + 1];
    if (m == 0xD8) {
      p += 2;
      continue;
    }
    // After end of image or start of scan no further segment header can be expected here.
    if (m == 0xD9 || m == 0xDA) return;
    if (IsStartOfFrame(m)) {
      // The frame header holds marker (2), length (2), precision (1), then height at 5 and width
      // at 7, so 9 bytes must be present.
      if (p + 9 <= size) {
        *height = Be16(d + p + 5);
        *width = Be16(d + p + 7);
      }
      return;
    }
    const std::uint32_t len = Be16(d + p + 2);
    if (len < 2) return;
    // The length counts its own two bytes but not the marker: FF E0 00 10 at 2 gives 16, so the
    // next marker is at 20.
    p += len + 2;
  }
}

}  // namespace

bool ReadFileHead(const std::wstring& path, std::vector<std::uint8_t>& out) {
  return plat::ReadRegularFileHead(plat::PathToOs(path), kFileHeadBytes, out);
}

bool PlainFileBytes(const std::wstring& path, std::uint64_t& bytes) {
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st) != plat::ReadOpen::Ok) return false;
  ::close(fd);
  bytes = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ParseJpegHead(const std::uint8_t* data, std::size_t size, JpegExifHead& head, std::uint32_t* width,
                   std::uint32_t* height) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
  const double t0 = perf::NowMs();
  head = ParseJpegExifHead(data, size);
  ScanFrameSize(data, size, width, height);
  // The log reads both sizes even when no frame was found, so the caller passes valid pointers to
  // values already set.
  perf::Log("exif", "head-parse orient=%d thumb=%zuB sof=%ux%u %.4fms", static_cast<int>(head.orientation),
            head.thumbSize, *width, *height, perf::NowMs() - t0);
  return true;
}

bool ReadPngSize(const std::uint8_t* d, std::size_t size, std::uint32_t* width, std::uint32_t* height) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // More than 32 bytes means the whole first chunk is there: 8 signature, 4 length, 4 type, 13
  // data and 4 checksum make 33.
  if (!d || size <= 32 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  const std::uint32_t w = Be32(d + 16), h = Be32(d + 20);
  if (w == 0 || h == 0) return false;
  *width = w;
  *height = h;
  return true;
}

void HalveImage(ImageData& image) {
  if (!image.IsValid()) return;
  // Sides of 1 to 3 become 1, and an odd last column or row is dropped: width 5 gives 2, built
  // from columns 0 to 3.
  const std::uint64_t nw = image.width > 3 ? image.width / 2 : 1;
  const std::uint64_t nh = image.height > 3 ? image.height / 2 : 1;
  const std::uint64_t bytes = nw * nh * 4;
  if (nw > kMaxImageSide || nh > kMaxImageSide || bytes == 0 || bytes > kMaxImageBytes) return;
  std::shared_ptr<std::uint8_t[]> out = AllocatePixels(bytes);
  if (!out) return;
  const std::uint32_t stride = image.stride ? image.stride : image.width * 4;
  const std::uint8_t* src = image.pixels.get();
  // Clamping to the last column and row lets a side of 1 be sampled twice instead of reading past
  // the edge.
  const std::uint64_t lastX = image.width - 1, lastY = image.height - 1;
  for (std::uint64_t y = 0; y < nh; ++y) {
    const std::uint8_t* r0 = src + std::min(2 * y, lastY) * stride;
    const std::uint8_t* r1 = src + std::min(2 * y + 1, lastY) * stride;
    std::uint8_t* o = out.get() + y * nw * 4;
    for (std::uint64_t x = 0; x < nw; ++x) {
      const std::uint64_t x0 = std::min(2 * x, lastX) * 4, x1 = std::min(2 * x + 1, lastX) * 4;
      for (int c = 0; c < 4; ++c)
        o[x * 4 + c] = static_cast<std::uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c]) >> 2);
    }
  }
  // The image changes only now, so every early return above leaves it whole; the new rows are
  // tightly packed.
  image.pixels = std::move(out);
  image.width = static_cast<std::uint32_t>(nw);
  image.height = static_cast<std::uint32_t>(nh);
  image.stride = static_cast<std::uint32_t>(nw * 4);
}

}  // namespace engine
