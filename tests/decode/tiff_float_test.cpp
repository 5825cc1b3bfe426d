// Floating-point TIFFs in the layouts libtiff's RGBA interface has no form for (64-bit
// samples, separate planes, grey), written with libtiff and read back as float RGB(A).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "platform/imaging/imaging.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using toolrefs::Bytes;

namespace {

// One TIFF shape to write and read back. The tables below fill it by position, so a new or moved
// field shifts every row. alphaKind is read only when spp exceeds the colours of the photometric
// (3 for RGB, otherwise 1); the rows without alpha leave it 0.
struct Layout {
  const char* name;
  uint16_t bits;
  uint16_t spp;
  uint16_t photometric;
  uint16_t planar;
  bool tiled;
  uint16_t alphaKind;  // the extra sample's kind when spp holds one more than the colours
  uint16_t compression;
};

// The value written at (x, y) of sample s: exact in 16-bit half, float and double alike.
double Value(uint32_t x, uint32_t y, uint32_t s) { return x * 0.5 + y * 0.25 + s * 2.0 + 0.125; }

// Writes v at `at` in the host's byte order as a sample of the given width; any width other than
// 64 or 32 is taken as half. memcpy is used because `at` points into a byte buffer.
void Store(uint8_t* at, uint16_t bits, double v) {
  if (bits == 64) {
    std::memcpy(at, &v, 8);
  } else if (bits == 32) {
    const float f = static_cast<float>(v);
    std::memcpy(at, &f, 4);
  } else {
    // Half: every value here is k / 8 for k < 2048, so its mantissa holds it exactly.
    const float f = static_cast<float>(v);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    // Moves the exponent from float's bias of 127 to half's 15 (a difference of 112) and keeps the
    // top 10 mantissa bits. 0.125 has float exponent 124, so 12 << 10 gives 0x3000. The sign is
    // dropped and zero would underflow the exponent, so this holds only for positive normal
    // values; Value never goes below 0.125.
    const uint16_t h = static_cast<uint16_t>((((b >> 23) & 0xFF) - 112) << 10 | ((b >> 13) & 0x3FF));
    std::memcpy(at, &h, 2);
  }
}

// Writes a w x h file whose samples all come from Value and returns its bytes, or nothing when the
// file cannot be opened, which the callers assert on.
Bytes WriteTiff(const std::string& path, const Layout& l, uint32_t w, uint32_t h) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.spp);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
  const uint16_t colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  // The tag takes a count and an array, hence the address of the single kind.
  if (l.spp > colours) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &l.alphaKind);
  const bool separate = l.planar == PLANARCONFIG_SEPARATE;
  // Separate planes hold one sample per pixel and are written one after another; interleaved data
  // is a single plane with all samples side by side. Four separate double samples give planes 4,
  // perPixel 1, bytes 8.
  const uint32_t planes = separate ? l.spp : 1, perPixel = separate ? 1 : l.spp, bytes = l.bits / 8;
  if (l.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
    std::vector<uint8_t> tile(16 * 16 * perPixel * bytes);
    for (uint32_t p = 0; p < planes; ++p)
      for (uint32_t ty = 0; ty < h; ty += 16)
        for (uint32_t tx = 0; tx < w; tx += 16) {
          // Edge tiles are written whole, so clearing keeps the previous tile's samples out of the
          // padding. At width 21 the second tile fills only columns 16 to 20.
          std::fill(tile.begin(), tile.end(), 0);
          for (uint32_t r = 0; r < 16 && ty + r < h; ++r)
            for (uint32_t c = 0; c < 16 && tx + c < w; ++c)
              for (uint32_t k = 0; k < perPixel; ++k)
                Store(&tile[((r * 16 + c) * perPixel + k) * bytes], l.bits, Value(tx + c, ty + r, separate ? p : k));
          TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(p));
        }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3u);
    std::vector<uint8_t> row(w * perPixel * bytes);
    for (uint32_t p = 0; p < planes; ++p)
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t k = 0; k < perPixel; ++k)
            Store(&row[(x * perPixel + k) * bytes], l.bits, Value(x, y, separate ? p : k));
        // Rows go in ascending order within each plane, as libtiff needs for compressed strips.
        TIFFWriteScanline(t, row.data(), y, static_cast<uint16_t>(p));
      }
  }
  TIFFWriteDirectory(t);
  // Closing comes before the read, so the bytes returned are those of the finished file.
  TIFFClose(t);
  return toolrefs::ReadBytes(path);
}

}  // namespace

TEST(TiffFloat, WideAndPlanarFloatSamplesReadBackAsTheValuesWritten) {
  const Layout layouts[] = {
      {"rgb double planar", 64, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, 0, COMPRESSION_NONE},
      {"grey double planar", 64, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, false, 0, COMPRESSION_NONE},
      {"rgba double planar deflate", 64, 4, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, EXTRASAMPLE_UNASSALPHA,
       COMPRESSION_ADOBE_DEFLATE},
      {"rgb double planar tiles", 64, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, true, 0, COMPRESSION_ADOBE_DEFLATE},
      {"rgb double interleaved", 64, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, 0, COMPRESSION_NONE},
      {"grey-alpha double interleaved", 64, 2, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false,
       EXTRASAMPLE_ASSOCALPHA, COMPRESSION_NONE},
      {"rgb float planar", 32, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, 0, COMPRESSION_LZW},
      {"grey half interleaved", 16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false, 0, COMPRESSION_NONE},
  };
  const std::string dir = testenv::MakeTempDir("tiff-float");
  constexpr uint32_t kW = 21, kH = 10;  // strips of 3 rows and tiles of 16 both end part-filled
  plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  ASSERT_NE(factory, nullptr);
  for (const Layout& l : layouts) {
    // Each layout overwrites the same path; the decoder is given the bytes in memory, not the
    // file.
    const Bytes file = WriteTiff(dir + "/a.tif", l, kW, kH);
    ASSERT_FALSE(file.empty()) << l.name;
    auto decoder = factory->CreateDecoderFromMemory(file.data(), file.size());
    ASSERT_NE(decoder, nullptr) << l.name;
    auto frame = decoder->GetFrame(0);
    ASSERT_NE(frame, nullptr) << l.name;
    const uint32_t colours = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool alpha = l.spp > colours;
    // Grey is expected widened to three channels, and associated alpha as the premultiplied
    // format.
    const plat::imaging::PixelFormat want =
        !alpha ? plat::imaging::kFormat96bppRGBFloat
               : (l.alphaKind == EXTRASAMPLE_ASSOCALPHA ? plat::imaging::kFormat128bppPRGBAFloat
                                                        : plat::imaging::kFormat128bppRGBAFloat);
    EXPECT_TRUE(frame->Format() == want) << l.name;
    const uint32_t out = alpha ? 4 : 3;
    std::vector<float> rows(size_t(kW) * kH * out);
    // Rows asked in two pieces, the second starting inside a strip.
    ASSERT_TRUE(frame->CopyRows(0, 4, reinterpret_cast<uint8_t*>(rows.data()), kW * out * 4)) << l.name;
    // The destination offset counts floats, the stride bytes: for RGB, row 4 starts 4 * 21 * 3 =
    // 252 floats in, and a row is 252 bytes long.
    ASSERT_TRUE(frame->CopyRows(4, kH - 4, reinterpret_cast<uint8_t*>(rows.data() + 4 * kW * out), kW * out * 4))
        << l.name;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        for (uint32_t c = 0; c < out; ++c) {
          // Maps an output channel to the sample written. Grey-alpha reads samples 0, 0, 0, 1, so
          // pixel (0, 0) must be 0.125 three times, then 2.125: nothing is clamped to 1 or
          // multiplied by alpha.
          const uint32_t s = c == 3 ? colours : (colours == 1 ? 0 : c);
          ASSERT_EQ(rows[(size_t(y) * kW + x) * out + c], static_cast<float>(Value(x, y, s)))
              << l.name << " at " << x << "," << y << " channel " << c;
        }
    // The whole decode takes it too.
    SetColorManagement(0);
    ImageData img;
    DecodeStats st;
    EXPECT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, img, &st, nullptr, L"tif"))
        << l.name;
    // Only EXPECTs stand between the two calls, so a failed check cannot leave the setting at 0
    // for later tests.
    SetColorManagement(1);
    EXPECT_STREQ(st.decoder, "wic") << l.name;
    EXPECT_EQ(img.width, kW) << l.name;
  }
  factory->Release();
}

// Tries a limit one byte short of a band and one that just fits it. The decoder and frame must
// open under both; only the copy may be refused.
TEST(TiffFloat, BandsAboveTheDecodesMemoryLimitAreRefused) {
  const std::string dir = testenv::MakeTempDir("tiff-float-limit");
  const Layout l = {"rgb double planar", 64, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, 0, COMPRESSION_NONE};
  const Bytes file = WriteTiff(dir + "/a.tif", l, 40, 30);
  ASSERT_FALSE(file.empty());
  plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  ASSERT_NE(factory, nullptr);
  // A band is 3 rows of 40 doubles in each of 3 planes (2880 bytes).
  for (const uint64_t limit : {2879ull, 2880ull}) {
    plat::imaging::DecodeLimits limits;
    limits.memoryBytes = limit;
    auto decoder = factory->CreateDecoderFromMemory(file.data(), file.size(), limits);
    ASSERT_NE(decoder, nullptr) << limit;
    auto frame = decoder->GetFrame(0);
    ASSERT_NE(frame, nullptr) << limit;
    std::vector<float> row(40 * 3);
    // One row of output is just 480 bytes, yet the whole band counts: 3 * 40 * 8 = 960 bytes per
    // plane, 2880 for three.
    EXPECT_EQ(frame->CopyRows(0, 1, reinterpret_cast<uint8_t*>(row.data()), row.size() * 4), limit == 2880) << limit;
  }
  factory->Release();
}
