/*
 * Decodes a HEIF file whose primary item is a single 8-bit HEVC picture straight into a reduced
 * picture. ReadHeifCodedImage parses the boxes into a HeifCodedImage, and the size functions then
 * use that record to estimate memory and pick a factor. DecodeHeifCodedReduced takes the same
 * record with the same file bytes, because the record holds offsets into them. It feeds the
 * parameter sets and coded units to HevcFrame, converts the frame to RGB row by row into
 * BlockSums, and lets HeifBlocksPicture make the turned result.
 */
#include "core/decode/heif_single.h"

#include <libde265/de265.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/decode/block_sums.h"
#include "core/decode/hevc_frame.h"
#include "core/decode/image_data.h"
#include "core/decode/isobmff_items.h"
#include "core/decode/route_budget.h"

namespace vrellcore {

namespace {

// Bounds the coded copy made for the decoder; the memory estimate caps the file size at the same
// figure.
constexpr size_t kMaxCodedBytes = 268435456;
constexpr size_t kMaxPropertyBytes = 65536;
// libde265's records beside its planes (prediction, transform and deblocking data of every
// 4 x 4 block): about 1.4 bytes a pixel, measured on a 12000 x 12000 picture.
constexpr uint64_t kDecoderRecordHalves = 3;

// The colour boxes of the item: the first nclx one sets the matrix and range.
bool ReadColour(const BmffMeta& m, const std::vector<uint32_t>& props, HeifCodedImage& out) {
  // ICC colour boxes and ones too short for a type are passed over, so an nclx box behind them
  // still counts. With no nclx box the defaults of HeifCodedImage stay and pass the final test.
  for (uint32_t index : props) {
    BmffBox p;
    if (!BmffPropertyAt(m, index, p) || !p.Is("colr") || p.end - p.begin < 4) continue;
    if (std::memcmp(m.d + p.begin, "nclx", 4) != 0) continue;
    BmffCursor c(m.d, p.begin + 4, p.end);
    c.Skip(4);  // primaries and transfer: the caller's colour step reads them from libheif
    const uint16_t matrix = static_cast<uint16_t>(c.Read(2));
    const uint64_t range = c.Read(1);
    if (!c.ok) return false;
    out.matrix = matrix;
    // The range flag is the top bit of its byte: 0x80 means full range, 0x00 limited.
    out.fullRange = (range & 0x80) != 0;
    break;
  }
  // Code 2 means unspecified; RgbMatrix gives it the same weights as 5 and 6.
  return out.matrix == 1 || out.matrix == 2 || out.matrix == 5 || out.matrix == 6 || out.matrix == 9;
}

bool Read(const uint8_t* data, size_t size, HeifCodedImage& out) {
  BmffMeta m;
  if (!ReadBmffMeta(data, size, m)) return false;
  if (!m.havePitm || !m.haveIinf || !m.haveIloc || !m.haveIpco || !m.haveIpma) return false;
  char type[4];
  // The type test is what turns grids and other codecs away, before any property is read.
  if (!BmffItemType(m, m.primary, type) || std::memcmp(type, "hvc1", 4) != 0) return false;
  out.item = m.primary;
  std::vector<uint32_t> props;
  if (!BmffItemProperties(m, m.primary, props)) return false;
  if (!ReadHeifItemTurn(m, m.primary, out.quarterTurns, out.mirror)) return false;
  BmffBox p;
  if (!BmffItemProperty(m, m.primary, "ispe", kMaxPropertyBytes, p)) return false;
  BmffCursor e(data, p.begin, p.end);
  // The version and flags of the full box come before the two sides.
  e.Skip(4);
  out.width = uint32_t(e.Read(4));
  out.height = uint32_t(e.Read(4));
  if (!e.ok || !ImageSizeAllowed(out.width, out.height)) return false;
  // The configuration: chroma format, 8-bit luma and chroma, a NAL length of 1, 2 or 4 bytes.
  if (!BmffItemProperty(m, m.primary, "hvcC", kMaxPropertyBytes, p) || p.end - p.begin < 23) return false;
  const uint8_t* c = data + p.begin;
  out.chroma = c[16] & 3;
  // The low bits of bytes 17 and 18 hold the bit depth less 8, so anything but zero is a deeper
  // picture. Byte 21 holds the length size less one, and the value 2 would mean three-byte
  // lengths.
  if (out.chroma == 0 || (c[17] & 7) != 0 || (c[18] & 7) != 0 || (c[21] & 3) == 2) return false;
  out.configBegin = p.begin;
  out.configEnd = p.end;
  return ReadColour(m, props, out);
}

// The parameter sets of the configuration's arrays, then the coded data's length-prefixed
// NAL units.
bool PushUnits(HevcFrame& frame, const uint8_t* config, size_t configBytes, const std::vector<uint8_t>& coded) {
  // Byte 22 counts the arrays. Each array has a type byte, a two-byte unit count and then units
  // behind two-byte lengths. These go first because the slices in the coded data refer to the
  // parameter sets.
  BmffCursor c(config, 22, configBytes);
  const uint64_t arrays = c.Read(1);
  for (uint64_t a = 0; a < arrays && c.ok; ++a) {
    c.Skip(1);
    const uint64_t units = c.Read(2);
    for (uint64_t u = 0; u < units && c.ok; ++u) {
      const uint64_t n = c.Read(2);
      if (!c.Need(n) || !frame.Push(config + c.pos, static_cast<size_t>(n))) return false;
      c.Skip(n);
    }
  }
  if (!c.ok) return false;
  const unsigned lengthBytes = (config[21] & 3) + 1;
  BmffCursor d(coded.data(), 0, coded.size());
  bool any = false;
  // Here the length width comes from the configuration: low bits of 3 give 4-byte lengths. An item
  // without a single unit fails through the flag.
  while (d.ok && d.pos < d.end) {
    const uint64_t n = d.Read(lengthBytes);
    if (!d.Need(n) || !frame.Push(coded.data() + d.pos, static_cast<size_t>(n))) return false;
    d.Skip(n);
    any = true;
  }
  return d.ok && any;
}

// Y'CbCr to RGB in 16-bit fixed point: the matrix's Kr and Kb, the range's offsets and scales.
struct RgbMatrix {
  int32_t yOffset = 0, y = 0, crToR = 0, cbToG = 0, crToG = 0, cbToB = 0;
  explicit RgbMatrix(const HeifCodedImage& image) {
    double kr = 0.299, kb = 0.114;
    if (image.matrix == 1) kr = 0.2126, kb = 0.0722;
    if (image.matrix == 9) kr = 0.2627, kb = 0.0593;
    const double kg = 1 - kr - kb;
    // Limited range spreads luma 16 to 235 and chroma 16 to 240 over the full scale. The luma
    // factor becomes 76309, so luma 235 gives 219 * 76309 = 16711671, which Clip rounds to 255.
    const double ys = image.fullRange ? 1.0 : 255.0 / 219.0, cs = image.fullRange ? 1.0 : 255.0 / 224.0;
    auto fixed = [](double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
    yOffset = image.fullRange ? 0 : 16;
    y = fixed(ys);
    crToR = fixed(2 * (1 - kr) * cs);
    cbToB = fixed(2 * (1 - kb) * cs);
    cbToG = fixed(2 * kb * (1 - kb) / kg * cs);
    crToG = fixed(2 * kr * (1 - kr) / kg * cs);
  }
  // Adding 32768 rounds to nearest. Negative sums stay negative after the shift and clamp to 0;
  // the sums stay below 40 million in size, well inside 32 bits.
  static uint8_t Clip(int32_t v) { return static_cast<uint8_t>(std::clamp((v + 32768) >> 16, 0, 255)); }
  // A row of w pixels; u and v are read at x >> shift.
  void Row(const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow, unsigned shift, uint32_t w,
           uint8_t* rgb) const {
    for (uint32_t x = 0; x < w; ++x, rgb += 3) {
      const int32_t l = (int32_t(yRow[x]) - yOffset) * y;
      const int32_t cb = int32_t(uRow[x >> shift]) - 128, cr = int32_t(vRow[x >> shift]) - 128;
      rgb[0] = Clip(l + crToR * cr);
      rgb[1] = Clip(l - cbToG * cb - crToG * cr);
      rgb[2] = Clip(l + cbToB * cb);
    }
  }
};

// The frame's rows into RGB, one at a time, and into the sums.
bool SumFrame(const de265_image* img, const HeifCodedImage& image, BlockSums& sums, const CancelToken* cancel) {
  int strides[3] = {};
  const uint8_t* planes[3] = {};
  for (int i = 0; i < 3; ++i) {
    planes[i] = de265_get_image_plane(img, i, &strides[i]);
    if (!planes[i] || strides[i] <= 0) return false;
  }
  const uint32_t W = image.width, H = image.height;
  const RgbMatrix matrix(image);
  std::vector<uint8_t> row;
  try {
    row.resize(size_t(W) * 3);
  } catch (...) {
    return false;
  }
  // 4:2:0 halves chroma both ways, 4:2:2 only across, 4:4:4 not at all. The nearest sample is
  // repeated, not interpolated.
  const unsigned shiftX = image.chroma == 3 ? 0 : 1, shiftY = image.chroma == 1 ? 1 : 0;
  for (uint32_t y = 0; y < H; ++y) {
    if ((y & 63) == 0 && IsCancelled(cancel)) return false;
    const size_t cy = y >> shiftY;
    matrix.Row(planes[0] + size_t(y) * strides[0], planes[1] + cy * strides[1], planes[2] + cy * strides[2], shiftX,
               W, row.data());
    sums.Add8(0, y, W, row.data());
  }
  return true;
}

}  // namespace

bool ReadHeifCodedImage(const uint8_t* data, size_t size, HeifCodedImage& out) {
  return ReadBmffRecord(out, [&](HeifCodedImage& image) { return Read(data, size, image); });
}

uint64_t HeifCodedReducedBytes(const HeifCodedImage& image, uint32_t factor, uint64_t fileBytes) {
  static constexpr uint32_t kChromaQuarters[4] = {0, 2, 4, 8};
  const uint64_t k = std::max<uint32_t>(factor, 1);
  const uint64_t pixels = uint64_t(image.width) * image.height;
  // Rounded up, so a partial block at an edge counts. For 4000 x 3000 at factor 8 this is 500 *
  // 375 = 187500 blocks; 8 bytes each cover the picture and its turned copy, 1500000 bytes.
  const uint64_t blocks = ((image.width + k - 1) / k) * ((image.height + k - 1) / k);
  return std::min<uint64_t>(fileBytes, kMaxCodedBytes) +
         CodecPlaneBytes(image.width, image.height, kChromaQuarters[image.chroma & 3], false, 8) +
         pixels * kDecoderRecordHalves / 2 + BlockSums::SumBytes(image.width, image.height, factor) + blocks * 8 +
         uint64_t(image.width) * 3;
}

uint32_t HeifCodedFactorWithin(const HeifCodedImage& image, uint32_t factor, uint64_t fileBytes, uint64_t budget) {
  const uint32_t most = std::max(image.width, image.height);
  // Only the sums and the picture shrink as the factor grows. At the longest side the picture is
  // one block, so a larger factor could save nothing.
  for (uint32_t k = std::max<uint32_t>(factor, 1); k <= most; ++k)
    if (HeifCodedReducedBytes(image, k, fileBytes) <= budget) return k;
  return 0;
}

bool DecodeHeifCodedReduced(const uint8_t* data, size_t size, const HeifCodedImage& image, uint32_t factor,
                            const CancelToken* cancel, HeifReducedPicture& out) {
  out = HeifReducedPicture{};
  BmffMeta m;
  if (!ReadBmffMeta(data, size, m) || image.configEnd > size || image.configBegin >= image.configEnd) return false;
  HevcFrame frame;
  {
    // The coded copy dies with this scope, before Finish decodes the frame; libde265 keeps its own
    // copy of each pushed unit.
    std::vector<uint8_t> coded;
    if (!BmffItemData(m, image.item, kMaxCodedBytes, coded) || IsCancelled(cancel)) return false;
    if (!frame.Begin() ||
        !PushUnits(frame, data + image.configBegin, image.configEnd - image.configBegin, coded))
      return false;
  }
  if (!frame.Finish() || IsCancelled(cancel)) return false;
  const de265_image* img = frame.Image();
  // SumFrame walks the planes by the declared size and chroma format, so a smaller frame would be
  // read past its end.
  if (uint32_t(de265_get_image_width(img, 0)) != image.width ||
      uint32_t(de265_get_image_height(img, 0)) != image.height ||
      uint32_t(de265_get_chroma_format(img)) != image.chroma || de265_get_bits_per_pixel(img, 0) != 8 ||
      de265_get_bits_per_pixel(img, 1) != 8)
    return false;
  BlockSums sums(image.width, image.height, 3, factor);
  if (!sums.Allocate() || !SumFrame(img, image, sums, cancel)) return false;
  // Frees the frame before the output is allocated; img must not be used from here on.
  frame.Release();
  return HeifBlocksPicture(sums, image.quarterTurns, image.mirror, out);
}

}  // namespace vrellcore
