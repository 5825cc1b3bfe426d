// The seven encoders through WriteImageFile and EncodeWithWic, their files read back by the
// project's decoders and by the libraries' tools.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

#include "tests/output/output_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "platform/imaging/image_encode.h"
#include "viewer/output/image_convert.h"

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;

namespace {

using outtest::Decode;
using outtest::MakeImage;
using outtest::PixelAt;
using testfiles::Exists;
using testfiles::Read;
using testfiles::W;

// Left half opaque orange, the right column fully transparent, the rest half-transparent grey.
vrellcore::ImageData Sample() {
  // The values are premultiplied 0xAARRGGBB, so no colour channel may exceed alpha. 0x80404040 is
  // therefore a mid grey of about 128 at half opacity, not a dark one.
  return MakeImage(16, 8, [](uint32_t x, uint32_t) {
    if (x == 15) return 0x00000000u;
    return x < 8 ? 0xFFFF8000u : 0x80404040u;
  });
}

// Shifts 24, 16, 8 and 0 pick alpha, red, green and blue.
int Channel(uint32_t px, int shift) { return int((px >> shift) & 0xFF); }

// The clear column shows what each format does without alpha. JPEG, BMP, PNG and TIFF are
// flattened onto white. Lossy WebP, AVIF and JPEG XL just drop the alpha, so the clear pixels come
// out as opaque black. WebP at quality 100 keeps its alpha even when it is turned off.
TEST(Encoders, EveryFormatReadsBack) {
  const std::string dir = testenv::MakeTempDir("enc-all");
  const struct {
    OutputFormat format;
    const char* name;
    int quality;
    bool alpha;
    uint32_t transparent;  // the decoded right column, premultiplied 0xAARRGGBB (tolerance 12)
  } cases[] = {
      {kOutJpeg, "a.jpg", 95, true, 0xFFFFFFFF},  {kOutPng, "a.png", 90, true, 0x00000000},
      {kOutPng, "b.png", 90, false, 0xFFFFFFFF},  {kOutBmp, "a.bmp", 90, true, 0xFFFFFFFF},
      {kOutTiff, "a.tif", 90, true, 0x00000000},  {kOutTiff, "b.tif", 90, false, 0xFFFFFFFF},
      {kOutWebp, "a.webp", 90, false, 0xFF000000}, {kOutWebp, "b.webp", 100, false, 0x00000000},
      {kOutAvif, "a.avif", 90, false, 0xFF000000}, {kOutAvif, "b.avif", 90, true, 0x00000000},
      {kOutJxl, "a.jxl", 90, false, 0xFF000000},  {kOutJxl, "b.jxl", 100, true, 0x00000000},
  };
  const vrellcore::ImageData image = Sample();
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::wstring error;
    ASSERT_TRUE(output::WriteImageFile(image, W(path), c.format, c.quality, c.alpha, error, nullptr))
        << c.name << " " << testfiles::U(error);
    EXPECT_TRUE(error.empty());
    const vrellcore::ImageData back = Decode(path);
    ASSERT_TRUE(back.IsValid()) << c.name;
    EXPECT_EQ(back.width, 16u) << c.name;
    EXPECT_EQ(back.height, 8u) << c.name;
    // One pixel well inside the orange half and one in the clear column. The tolerance of 12
    // leaves room for the lossy formats.
    const uint32_t orange = PixelAt(back, 2, 4), edge = PixelAt(back, 15, 4);
    EXPECT_NEAR(Channel(orange, 16), 255, 12) << c.name;
    EXPECT_NEAR(Channel(orange, 8), 128, 12) << c.name;
    EXPECT_NEAR(Channel(orange, 0), 0, 12) << c.name;
    for (int shift : {24, 16, 8, 0}) EXPECT_NEAR(Channel(edge, shift), Channel(c.transparent, shift), 12) << c.name << shift;
  }
}

// The flattened and straight forms of (64, 64, 64, 128) in the written files.
TEST(Encoders, HalfTransparentPixelsFlattenOrStayStraight) {
  const std::string dir = testenv::MakeTempDir("enc-half");
  // Flattened onto white, the pixel is 64 + (255 - 128) = 191, or 0xBF. Straight, its colour is 64
  // * 255 / 128, about 128, so JPEG XL without alpha gives an opaque 0x80 grey. Decoders hand back
  // premultiplied pixels, so a kept alpha returns 0x80404040.
  const vrellcore::ImageData grey = MakeImage(4, 4, [](uint32_t, uint32_t) { return 0x80404040u; });
  const struct {
    OutputFormat format;
    const char* name;
    bool alpha;
    uint32_t decoded;  // premultiplied as the decoder gives it
  } cases[] = {
      {kOutBmp, "g.bmp", false, 0xFFBFBFBF}, {kOutPng, "f.png", false, 0xFFBFBFBF},
      {kOutPng, "s.png", true, 0x80404040},  {kOutTiff, "s.tif", true, 0x80404040},
      {kOutWebp, "s.webp", true, 0x80404040}, {kOutJxl, "u.jxl", false, 0xFF808080},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::wstring error;
    // WebP gets 100, where it is lossless, so the tolerance of 2 only has to cover rounding there.
    ASSERT_TRUE(
        output::WriteImageFile(grey, W(path), c.format, c.format == kOutWebp ? 100 : 99, c.alpha, error, nullptr))
        << c.name;
    const vrellcore::ImageData back = Decode(path);
    ASSERT_TRUE(back.IsValid()) << c.name;
    for (int shift : {24, 16, 8, 0})
      EXPECT_NEAR(Channel(PixelAt(back, 1, 1), shift), Channel(c.decoded, shift), 2) << c.name << " " << shift;
  }
}

// An alpha channel that is opaque everywhere is not written; one pixel below 255 keeps it.
TEST(Encoders, AnOpaqueAlphaChannelIsLeftOut) {
  const std::string dir = testenv::MakeTempDir("enc-opaque");
  for (const bool translucent : {false, true}) {
    // The one translucent pixel is the very last, so a scan for transparency that stops early
    // would wrongly drop the channel.
    const vrellcore::ImageData image = MakeImage(8, 8, [&](uint32_t x, uint32_t y) {
      return translucent && x == 7 && y == 7 ? 0x80402010u : 0xFF804020u;
    });
    const std::string tag = translucent ? "t" : "o";
    std::wstring error;
    ASSERT_TRUE(output::WriteImageFile(image, W(dir + "/" + tag + ".png"), kOutPng, 90, true, error, nullptr));
    ASSERT_TRUE(output::WriteImageFile(image, W(dir + "/" + tag + ".tif"), kOutTiff, 90, true, error, nullptr));
    ASSERT_TRUE(output::WriteImageFile(image, W(dir + "/" + tag + ".jxl"), kOutJxl, 90, true, error, nullptr));
    // Byte 25 is the PNG colour type, 6 with alpha and 2 without.
    EXPECT_EQ(Read(dir + "/" + tag + ".png")[25], translucent ? 6 : 2);  // RGBA or RGB
    EXPECT_NE(testtool::Run("tiffinfo '" + dir + "/" + tag + ".tif'").find(translucent ? "Samples/Pixel: 4" : "Samples/Pixel: 3"),
              std::string::npos);
    // The line break after RGB is needed: without it the text would also match the start of RGBA.
    EXPECT_NE(testtool::Run("jxlinfo '" + dir + "/" + tag + ".jxl'").find(translucent ? "8-bit RGBA" : "8-bit RGB\n"),
              std::string::npos);
  }
}

// Quality alone decides the kind: 100 and above is lossless. A separate ALPH chunk appears only
// for lossy files with alpha, since a lossless VP8L chunk holds alpha within itself.
TEST(Encoders, WebpKinds) {
  const std::string dir = testenv::MakeTempDir("enc-webp");
  const struct {
    int quality;
    bool alpha;
    bool lossless, alphaChunk;
  } cases[] = {{100, false, true, false}, {150, true, true, false}, {99, false, false, false}, {99, true, false, true}};
  for (const auto& c : cases) {
    const std::string path = dir + "/q" + std::to_string(c.quality) + (c.alpha ? "a" : "") + ".webp";
    std::wstring error;
    ASSERT_TRUE(output::EncodeWebP(Sample(), W(path), c.quality, c.alpha, {}, error));
    const std::string info = testtool::Run("webpinfo '" + path + "'");
    EXPECT_EQ(info.find("VP8L") != std::string::npos, c.lossless) << path << info;
    // The spaces after VP8 matter. The lossy chunk's name ends in a space, and without it the
    // search would also hit VP8L and VP8X.
    EXPECT_EQ(info.find("Chunk VP8  ") != std::string::npos, !c.lossless) << path << info;
    EXPECT_EQ(info.find("ALPH") != std::string::npos, c.alphaChunk) << path << info;
    if (c.lossless) EXPECT_EQ(Channel(PixelAt(Decode(path), 15, 0), 24), 0) << path;  // alpha kept even when off
  }
}

// libwebp's one-call encoders on the straight copies (packed RGB for lossy without alpha) are
// the reference: the picture-and-config encode with its second thread, reading the pixels
// where they lie, must give what they give. libwebp does not promise equal bytes for threaded
// encodes, so the decoded pixels are compared (lossless exactly), and the sizes within 1 %.
TEST(Encoders, WebpMatchesTheOneCallEncoders) {
  const std::string dir = testenv::MakeTempDir("enc-webp-ref");
  const uint32_t w = 203, h = 117;
  const struct {
    const char* name;
    bool translucent;
    int quality;
    bool alpha;
  } cases[] = {{"opaque-rgb", false, 80, false},     {"opaque-rgba", false, 80, true},
               {"clear-rgb", true, 80, false},       {"clear-rgba", true, 75, true},
               {"opaque-lossless", false, 100, false}, {"clear-lossless", true, 100, true}};
  for (const auto& c : cases) {
    // The generator restarts for each case, so the noise is the same in every run and for every
    // quality.
    uint32_t seed = 12345;
    const vrellcore::ImageData tight = MakeImage(w, h, [&](uint32_t x, uint32_t y) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t n = (seed >> 16) & 31;
      // Translucent cases have 20 fully clear columns and then alpha from 64 to 191: x = 20, y = 0
      // gives 64 + 20 = 84. The colours below are scaled by it to stay premultiplied.
      const uint32_t a = c.translucent ? (x < 20 ? 0u : 64u + ((x + y) & 127u)) : 255u;
      const uint32_t r = ((x * 255 / w + n) & 0xFF) * a / 255, g = ((y * 255 / h + n) & 0xFF) * a / 255,
                     b = ((((x / 9) ^ (y / 9)) * 37) & 0xFF) * a / 255;
      return a << 24 | r << 16 | g << 8 | b;
    });
    // The decoder's rows may be wider than the picture.
    vrellcore::ImageData padded = tight;
    // 203 pixels take 812 bytes, and 20 more make a row of 832.
    padded.stride = w * 4 + 20;
    padded.pixels = vrellcore::AllocatePixels(uint64_t(padded.stride) * h);
    for (uint32_t y = 0; y < h; ++y) {
      // The whole row, padding included, is filled with a pattern before the pixels go in. An
      // encoder that took the row length for width * 4 would read it as picture and fail the
      // comparison.
      std::memset(padded.pixels.get() + size_t(y) * padded.stride, 0xA5, padded.stride);
      std::memcpy(padded.pixels.get() + size_t(y) * padded.stride, tight.pixels.get() + size_t(y) * tight.stride, w * 4);
    }
    const std::string path = dir + "/" + c.name + ".webp";
    std::wstring error;
    ASSERT_TRUE(output::EncodeWebP(padded, W(path), c.quality, c.alpha, {}, error)) << c.name;
    const std::string ours = Read(path);

    // The reference is built from the tight picture, so it can't share a mistake in handling wide
    // rows.
    const std::vector<std::uint8_t> rgba = output::ToStraightRgba(tight);
    std::uint8_t* refBytes = nullptr;
    size_t refSize = 0;
    // The branches follow the encoder's own choice: lossless whenever the quality reaches 100,
    // whatever the alpha option says, then lossy with alpha, then packed RGB with the alpha byte
    // left out.
    if (c.quality >= 100) {
      refSize = WebPEncodeLosslessRGBA(rgba.data(), int(w), int(h), int(w) * 4, &refBytes);
    } else if (c.alpha) {
      refSize = WebPEncodeRGBA(rgba.data(), int(w), int(h), int(w) * 4, float(c.quality), &refBytes);
    } else {
      std::vector<std::uint8_t> rgb(size_t(w) * h * 3);
      for (size_t i = 0; i < size_t(w) * h; ++i)
        rgb[i * 3] = rgba[i * 4], rgb[i * 3 + 1] = rgba[i * 4 + 1], rgb[i * 3 + 2] = rgba[i * 4 + 2];
      refSize = WebPEncodeRGB(rgb.data(), int(w), int(h), int(w) * 3, float(c.quality), &refBytes);
    }
    // libwebp's one-call encoders return a size of 0 on failure.
    ASSERT_GT(refSize, 0u) << c.name;
    // The bytes are copied before WebPFree releases the buffer that libwebp allocated.
    const std::string ref(reinterpret_cast<const char*>(refBytes), refSize);
    WebPFree(refBytes);
    EXPECT_NEAR(double(ours.size()), double(ref.size()), double(ref.size()) / 100) << c.name;

    int ow = 0, oh = 0, rw = 0, rh = 0;
    std::uint8_t* a = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(ours.data()), ours.size(), &ow, &oh);
    std::uint8_t* b = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(ref.data()), ref.size(), &rw, &rh);
    ASSERT_TRUE(a && b) << c.name;
    ASSERT_EQ(ow, int(w));
    ASSERT_EQ(oh, int(h));
    ASSERT_EQ(rw, int(w));
    ASSERT_EQ(rh, int(h));
    // Lossless files must decode to identical bytes; lossy ones may differ by 2 levels in any
    // channel.
    const int tolerance = c.quality >= 100 ? 0 : 2;
    int worst = 0;
    for (size_t i = 0; i < size_t(w) * h * 4; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    EXPECT_LE(worst, tolerance) << c.name;
    // The lossy colours still are the picture's: one opaque pixel against its source.
    const size_t at = (size_t(60) * w + 100) * 4;
    if (!c.translucent) {
      EXPECT_NEAR(int(a[at]), int(rgba[at]), 24) << c.name;
    }
    WebPFree(a);
    WebPFree(b);
  }
}

TEST(Encoders, JxlQualityHundredIsLossless) {
  const std::string dir = testenv::MakeTempDir("enc-jxl");
  // Neighbouring pixels differ strongly, so a lossy encode could hardly return each of them
  // exactly.
  const vrellcore::ImageData noise = MakeImage(33, 17, [](uint32_t x, uint32_t y) {
    return 0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * y * 7) & 0xFF) << 8 | ((x + y * 91) & 0xFF);
  });
  std::wstring error;
  ASSERT_TRUE(output::EncodeJxl(noise, W(dir + "/l.jxl"), 100, false, {}, error));
  const vrellcore::ImageData back = Decode(dir + "/l.jxl");
  ASSERT_TRUE(back.IsValid());
  for (uint32_t y = 0; y < 17; ++y)
    for (uint32_t x = 0; x < 33; ++x) ASSERT_EQ(PixelAt(back, x, y), PixelAt(noise, x, y)) << x << "," << y;
  EXPECT_NE(testtool::Run("jxlinfo '" + dir + "/l.jxl'").find("lossless"), std::string::npos);
}

TEST(Encoders, ProfilesAndTheirAbsence) {
  const std::string dir = testenv::MakeTempDir("enc-icc");
  const std::vector<uint8_t> icc = outtest::WideProfile();
  // The profile as a string, the form in which ProfileBytes returns what it finds in a file.
  const std::string iccText(icc.begin(), icc.end());
  // The paths have no extension, so the encoder must go by the format argument alone.
  for (OutputFormat f : {kOutJpeg, kOutPng, kOutTiff, kOutWebp, kOutAvif}) {
    const std::string path = dir + "/p" + std::to_string(int(f));
    std::wstring error;
    ASSERT_TRUE(output::WriteImageFile(Sample(), W(path), f, 90, true, error, &icc)) << f;
    EXPECT_EQ(outtest::ProfileBytes(path), iccText) << f;
  }
  std::wstring error;
  // BMP takes the profile argument without an error and writes none of it.
  ASSERT_TRUE(output::WriteImageFile(Sample(), W(dir + "/p.bmp"), kOutBmp, 90, true, error, &icc));
  EXPECT_EQ(outtest::ProfileBytes(dir + "/p.bmp"), "");
  ASSERT_TRUE(output::WriteImageFile(Sample(), W(dir + "/p.jxl"), kOutJxl, 90, true, error, &icc));
  EXPECT_NE(testtool::Run("jxlinfo '" + dir + "/p.jxl'").find(std::to_string(icc.size()) + "-byte ICC profile"),
            std::string::npos);
  // Without a profile: AVIF says BT.709 primaries with the sRGB transfer, JPEG XL sRGB.
  ASSERT_TRUE(output::WriteImageFile(Sample(), W(dir + "/n.avif"), kOutAvif, 90, true, error, nullptr));
  const std::string avif = outtest::ExifTool(dir + "/n.avif");
  EXPECT_NE(avif.find("ColorPrimaries                  : BT.709"), std::string::npos) << avif;
  EXPECT_NE(avif.find("TransferCharacteristics         : sRGB"), std::string::npos) << avif;
  ASSERT_TRUE(output::WriteImageFile(Sample(), W(dir + "/n.jxl"), kOutJxl, 90, true, error, nullptr));
  EXPECT_NE(testtool::Run("jxlinfo '" + dir + "/n.jxl'").find("sRGB"), std::string::npos);
}

TEST(Encoders, PalettePngAndBmpLayout) {
  const std::string dir = testenv::MakeTempDir("enc-pal");
  std::wstring error;
  // Alpha is off here, yet the palette file must still carry its transparency, in a tRNS chunk.
  ASSERT_TRUE(output::EncodeWithWic(Sample(), W(dir + "/q.png"), kOutPng, 80, false, {.quantizePng = true}, {}, error));
  const std::string png = Read(dir + "/q.png");
  // Fatal, so that byte 25 is read only from a file long enough to have it.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png[25], 3);  // colour type 3: palette
  EXPECT_NE(png.find("PLTE"), std::string::npos);
  EXPECT_NE(png.find("tRNS"), std::string::npos);
  EXPECT_EQ(Channel(PixelAt(Decode(dir + "/q.png"), 15, 3), 24), 0);  // transparency kept with alpha off
  // BMP: 24 bits, rows of 3 pixels padded from 9 to 12 bytes.
  const vrellcore::ImageData small = MakeImage(3, 5, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x + y); });
  ASSERT_TRUE(output::WriteImageFile(small, W(dir + "/s.bmp"), kOutBmp, 90, true, error, nullptr));
  const std::string bmp = Read(dir + "/s.bmp");
  // 14 bytes of file header and 40 of info header, then 5 rows of 12 bytes: 54 + 60 = 114.
  ASSERT_EQ(bmp.size(), 54u + 12u * 5u);
  // Offset 28 is the low byte of the header's bits-per-pixel field.
  EXPECT_EQ(bmp[28], 24);
  const vrellcore::ImageData back = Decode(dir + "/s.bmp");
  ASSERT_TRUE(back.IsValid());
  // Each row has other values than the next, so a picture written upside down would fail here.
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(back, x, y), PixelAt(small, x, y));
}

TEST(Encoders, FailuresLeaveNoFile) {
  const std::string dir = testenv::MakeTempDir("enc-fail");
  std::wstring error;
  // An empty picture is refused with its own message and creates no file.
  EXPECT_FALSE(output::WriteImageFile(vrellcore::ImageData{}, W(dir + "/e.png"), kOutPng, 90, true, error, nullptr));
  EXPECT_EQ(error, L"이미지가 없습니다");
  EXPECT_FALSE(Exists(dir + "/e.png"));
  ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0500), 0);
  // Permissions don't stop root from writing into the read-only folder, so that part is left out
  // when the tests run as root.
  const bool root = geteuid() == 0;
  // PNG and JPEG report an unwritable path with one text, WebP and JPEG XL with another.
  const struct {
    OutputFormat format;
    const wchar_t* unwritable;
  } cases[] = {{kOutPng, L"출력 파일을 열 수 없습니다"}, {kOutJpeg, L"출력 파일을 열 수 없습니다"},
               {kOutWebp, L"출력 파일을 만들 수 없습니다"}, {kOutJxl, L"출력 파일을 만들 수 없습니다"}};
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(output::WriteImageFile(Sample(), W(dir + "/missing/x"), c.format, 90, true, error, nullptr));
    EXPECT_EQ(error, c.unwritable) << c.format;
    if (!root) {
      error.clear();
      EXPECT_FALSE(output::WriteImageFile(Sample(), W(dir + "/ro/x"), c.format, 90, true, error, nullptr));
      EXPECT_EQ(error, c.unwritable) << c.format;
    }
    // A full device: the write error, and the device itself is left alone.
    error.clear();
    // Opening /dev/full succeeds and writing to it fails with no space left. The picture is large
    // and busy, so there is plenty of encoded data to write.
    const vrellcore::ImageData big = MakeImage(512, 512, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 7919 + y * 104729); });
    EXPECT_FALSE(output::WriteImageFile(big, L"/dev/full", c.format, 100, true, error, nullptr)) << c.format;
    EXPECT_FALSE(error.empty());
    // Cleaning up after the failed write must not unlink the path, because here it is a device and
    // not a file of the encoder's own.
    EXPECT_TRUE(Exists("/dev/full"));
  }
  ::setenv("PELLAVO_CONVERT_FAIL_COMMIT", "1", 1);
  error.clear();
  EXPECT_FALSE(output::WriteImageFile(Sample(), W(dir + "/c.png"), kOutPng, 90, true, error, nullptr));
  ::unsetenv("PELLAVO_CONVERT_FAIL_COMMIT");
  EXPECT_EQ(error, L"인코딩 commit 실패");
  // When the last step fails for a new name, nothing may appear under it.
  EXPECT_FALSE(Exists(dir + "/c.png"));
  error.clear();
  // The format argument decides, not the .gif name: this function refuses WebP, which has its own
  // encoder.
  EXPECT_FALSE(output::EncodeWithWic(Sample(), W(dir + "/w.gif"), kOutWebp, 90, true, {}, {}, error));
  EXPECT_EQ(error, L"WIC 대상 포맷 아님");
}

// An opaque picture goes to the JPEG coder without the flattened copy: the file equals the one
// coded from that copy, byte for byte, for rows wider than the picture and an odd width. A
// picture whose only transparent pixel is the last of an odd row is flattened (white there,
// where coding its fourth byte as is would give black, and another file).
TEST(Encoders, OpaqueJpegIsCodedAsTheFlattenedCopyWouldBe) {
  const std::string dir = testenv::MakeTempDir("enc-direct");
  const uint32_t w = 17, h = 9;
  const struct {
    const char* name;
    bool lastTransparent;
  } cases[] = {{"opaque", false}, {"last-pixel-clear", true}};
  for (const auto& c : cases) {
    // The values stay within a byte: at most 16 * 13 = 208, 8 * 27 = 216 and 24 * 9 = 216. The
    // clear pixel at (16, 8) is the last one read, so a check for opacity that skips the odd
    // remainder of a row would miss it.
    const vrellcore::ImageData tight = MakeImage(w, h, [&](uint32_t x, uint32_t y) {
      if (c.lastTransparent && x == w - 1 && y == h - 1) return 0x00000000u;
      return 0xFF000000u | (x * 13u) << 16 | (y * 27u) << 8 | ((x ^ y) * 9u);
    });
    vrellcore::ImageData padded = tight;
    padded.stride = w * 4 + 12;
    padded.pixels = vrellcore::AllocatePixels(uint64_t(padded.stride) * h);
    for (uint32_t y = 0; y < h; ++y) {
      // The fill marks the 12 spare bytes of each 80-byte row, so any of them read as picture
      // would change the coded file.
      std::memset(padded.pixels.get() + size_t(y) * padded.stride, 0x5A, padded.stride);
      std::memcpy(padded.pixels.get() + size_t(y) * padded.stride, tight.pixels.get() + size_t(y) * tight.stride, w * 4);
    }
    const std::string ours = dir + "/" + c.name + ".jpg", ref = dir + "/" + c.name + "-ref.jpg";
    std::wstring error;
    ASSERT_TRUE(output::WriteImageFile(padded, W(ours), kOutJpeg, 90, false, error, nullptr)) << c.name;
    // The reference coding takes packed 3-byte rows, 17 * 3 = 51 bytes each. px only points into
    // flat, which must live until the encode is done.
    const std::vector<std::uint8_t> flat = output::ToFlattenedBgr(tight);
    plat::imaging::EncodePixels px;
    px.data = flat.data();
    px.width = w;
    px.height = h;
    px.channels = 3;
    px.stride = size_t(w) * 3;
    plat::imaging::EncodeExtras extras;
    // The same quality as the call above, since byte equality needs the same coder settings.
    extras.quality = 90;
    const int fd = ::open(ref.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The encoder returns its error as text, so an empty string means success.
    EXPECT_EQ(plat::imaging::EncodeJpeg(fd, px, extras), "") << c.name;
    ::close(fd);
    // Compared as a plain truth value, so that a mismatch doesn't print two binary files into the
    // test log.
    EXPECT_TRUE(Read(ours) == Read(ref)) << c.name;
  }
}

}  // namespace
