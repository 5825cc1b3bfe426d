// The PNG decoded while it is read: for every kind of PNG the row route takes, the reduced
// picture is the block average of the whole decode (within one step of rounding); the kinds
// it leaves to the whole decode are not taken, and cut, damaged or cancelled files fail
// cleanly. (The frame the viewer shows of it: tests/window/device/png_rows_frame_test.cpp.)
#include "core/decode/png_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/png_decoder.h"
#include "platform/text/text.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using pngfix::Bytes;

namespace {

class PngStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    SetPngDecoderChoice(0);
    dir_ = testenv::MakeTempDir("png-stream");
  }
  void TearDown() override { SetColorManagement(1); }

  std::wstring Write(const std::string& name, const Bytes& b) {
    return plat::Utf8ToWide(fixtures::WriteFile(dir_, name, b));
  }
  std::string dir_;
};

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Photo-like samples: smooth ramps with a fine texture, so block averages and filters differ
// from one pixel to the next.
uint8_t Sample(uint32_t x, uint32_t y, int c) {
  return static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + ((x * 7 + y * 13 + c * 31) % 17) * 3) & 0xFF);
}

struct Kind {
  const char* name;
  uint8_t colorType, depth;
  uint32_t w, h, boxW, boxH;
  bool gama = false;      // a gAMA of 1.0, which changes the samples
  bool colourKey = false;  // RGB with a tRNS colour key
};

Bytes Encode(const Kind& k) {
  pngfix::PngSpec s;
  s.width = k.w;
  s.height = k.h;
  s.colorType = k.colorType;
  s.bitDepth = k.depth;
  const int channels = k.colorType == 0 || k.colorType == 3 ? 1 : k.colorType == 4 ? 2 : k.colorType == 2 ? 3 : 4;
  if (k.colorType == 3) {
    for (int i = 0; i < 16; ++i) s.palette.insert(s.palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * 5)});
    for (int i = 0; i < 16; ++i) s.trns.push_back(uint8_t(i * 17));
  }
  for (uint32_t y = 0; y < k.h; ++y) {
    if (k.depth == 1) {
      for (uint32_t x = 0; x < k.w; x += 8) {
        uint8_t b = 0;
        for (uint32_t i = 0; i < 8; ++i) b = uint8_t(b << 1 | ((x + i < k.w && Sample(x + i, y, 0) > 127) ? 1 : 0));
        s.samples.push_back(b);
      }
      continue;
    }
    for (uint32_t x = 0; x < k.w; ++x)
      for (int c = 0; c < channels; ++c) {
        const uint8_t v = k.colorType == 3 ? uint8_t(Sample(x, y, 0) >> 4) : Sample(x, y, c);
        if (k.depth == 16) {
          const uint16_t wide = uint16_t(v * 257 + (x & 7));
          s.samples.push_back(uint8_t(wide & 0xFF));
          s.samples.push_back(uint8_t(wide >> 8));
        } else {
          s.samples.push_back(v);
        }
      }
  }
  Bytes png = pngfix::EncodePng(s);
  if (k.gama) png = pngfix::InsertAfterIhdr(png, pngfix::Chunk("gAMA", Be32(100000)));
  if (k.colourKey) png = pngfix::InsertAfterIhdr(png, pngfix::Chunk("tRNS", {0, Sample(0, 0, 0), 0, Sample(0, 0, 1), 0, Sample(0, 0, 2)}));
  return png;
}

// The whole decode averaged over blocks of k x k (premultiplied, partial blocks at the edges).
std::vector<uint8_t> BlockAverage(const ImageData& full, uint32_t k, uint32_t& outW, uint32_t& outH) {
  outW = (full.width + k - 1) / k;
  outH = (full.height + k - 1) / k;
  std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 4);
  for (uint32_t oy = 0; oy < outH; ++oy)
    for (uint32_t ox = 0; ox < outW; ++ox)
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0, n = 0;
        for (uint32_t y = oy * k; y < std::min(full.height, oy * k + k); ++y)
          for (uint32_t x = ox * k; x < std::min(full.width, ox * k + k); ++x, ++n)
            sum += full.pixels[y * full.stride + x * 4 + c];
        out[(static_cast<size_t>(oy) * outW + ox) * 4 + c] = static_cast<uint8_t>((sum + n / 2) / n);
      }
  return out;
}

// The largest difference of any channel between `out` and the block average of `full` by
// `k`; -1 when their sizes differ.
int MostFromBlockAverage(const ImageData& out, const ImageData& full, uint32_t k) {
  uint32_t rw = 0, rh = 0;
  const std::vector<uint8_t> ref = BlockAverage(full, k, rw, rh);
  if (rw != out.width || rh != out.height) return -1;
  int most = 0;
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width * 4; ++x)
      most = std::max(most, std::abs(int(out.pixels[y * out.stride + x]) - int(ref[y * out.width * 4 + x])));
  return most;
}

}  // namespace

TEST_F(PngStreamTest, EveryKindItTakesGivesTheBlockAverageOfTheWholeDecode) {
  const Kind kinds[] = {
      {"rgba8", 6, 8, 240, 160, 60, 40},
      {"rgb8", 2, 8, 240, 160, 60, 40},
      {"gray8", 0, 8, 240, 160, 60, 40},
      {"gray-alpha8", 4, 8, 240, 160, 60, 40},
      {"palette-trns", 3, 8, 240, 160, 60, 40},
      {"rgb16", 2, 16, 240, 160, 60, 40},
      {"rgba16", 6, 16, 240, 160, 60, 40},
      {"gray1", 0, 1, 240, 160, 60, 40},
      {"rgb8-gama", 2, 8, 240, 160, 60, 40, true},
      {"rgba8-gama", 6, 8, 240, 160, 60, 40, true},  // the gamma changes a copy, not the row the next is unfiltered on
      {"rgb8-colour-key", 2, 8, 240, 160, 60, 40, false, true},
      {"partial-edge-blocks", 2, 8, 250, 170, 60, 40},  // k = 4: neither side divides
      {"odd-sides", 6, 8, 241, 161, 60, 40},
      {"large-blocks", 6, 8, 240, 160, 10, 8},  // k = 20: the 64-bit running sums
      // Thousands of rows through the ring between the decoding and the reducing thread.
      {"tall-rgb8", 2, 8, 48, 3000, 12, 750},
      {"tall-rgba8", 6, 8, 48, 3000, 12, 750},
      {"tall-rgb8-colour-key", 2, 8, 48, 3000, 12, 750, false, true},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const Bytes png = Encode(k);
    WuffsPngDecoder whole;
    ImageData full;
    ASSERT_TRUE(whole.DecodeMemory(png.data(), png.size(), 0, 0, ScaleMode::Cover, full, nullptr));
    ImageData out;
    DecodeStats st;
    ASSERT_EQ(DecodePngFileStreamed(Write(std::string(k.name) + ".png", png), L"png", k.boxW, k.boxH, out, &st, nullptr),
              StreamedPng::Decoded);
    EXPECT_STREQ(st.decoder, "png-rows");
    EXPECT_EQ(out.srcWidth, k.w);
    EXPECT_EQ(out.srcHeight, k.h);
    EXPECT_GE(out.width, k.boxW);  // still covers the box
    EXPECT_GE(out.height, k.boxH);
    EXPECT_LT(out.width, k.w / 2 + 1);
    const uint32_t factor = (k.w + out.width - 1) / out.width;
    EXPECT_EQ(factor, std::min(k.w / k.boxW, k.h / k.boxH));  // the largest that still covers the box
    const int most = MostFromBlockAverage(out, full, factor);
    EXPECT_GE(most, 0) << "not the block average's size";
    EXPECT_LE(most, 1);
  }
}

TEST_F(PngStreamTest, KindsTheWholeDecodeServesAreNotTaken) {
  const Kind base{"rgb8", 2, 8, 240, 160, 60, 40};
  const Bytes plain = Encode(base);
  pngfix::PngSpec inter;
  inter.width = 240, inter.height = 160, inter.colorType = 6, inter.interlaced = true;
  inter.samples.assign(240 * 160 * 4, 90);
  pngfix::PngSpec tagged;
  tagged.width = 240, tagged.height = 160, tagged.colorType = 6;
  tagged.samples.assign(240 * 160 * 4, 90);
  tagged.icc = fixtures::DisplayP3Profile();
  Kind g16 = base;
  g16.depth = 16;
  g16.gama = true;
  const struct {
    const char* name;
    Bytes png;
    uint32_t boxW, boxH;
  } cases[] = {
      {"interlaced", pngfix::EncodePng(inter), 60, 40},
      {"profile", pngfix::EncodePng(tagged), 60, 40},
      {"cicp", pngfix::InsertAfterIhdr(plain, pngfix::Chunk("cICP", {1, 13, 0, 1})), 60, 40},
      {"gamma16", Encode(g16), 60, 40},
      {"no-box", plain, 0, 0},
      {"not-twice-the-box", plain, 130, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageData out;
    EXPECT_EQ(DecodePngFileStreamed(Write(std::string(c.name) + ".png", c.png), L"png", c.boxW, c.boxH, out, nullptr,
                                    nullptr),
              StreamedPng::NotTaken);
    EXPECT_FALSE(out.IsValid());
  }
  ImageData out;
  EXPECT_EQ(DecodePngFileStreamed(Write("a.jpg", fixtures::MakeJpeg(240, 160)), L"jpg", 60, 40, out, nullptr, nullptr),
            StreamedPng::NotTaken);
  EXPECT_EQ(DecodePngFileStreamed(dir_.empty() ? L"" : plat::Utf8ToWide(dir_ + "/missing.png"), L"png", 60, 40, out,
                                  nullptr, nullptr),
            StreamedPng::NotTaken);
}

namespace {

// `png` made animated: an acTL of two frames after IHDR and, when `defaultIsFrame`, the
// first frame's fcTL before the image data (which then is that frame; otherwise it is only
// the still); a second frame of 16 x 16 follows the image data.
Bytes Animated(const Bytes& png, bool defaultIsFrame) {
  auto control = [](uint32_t seq, uint32_t w, uint32_t h) {
    Bytes fc;
    for (uint32_t v : {seq, w, h, 0u, 0u}) {
      const Bytes b = Be32(v);
      fc.insert(fc.end(), b.begin(), b.end());
    }
    fc.insert(fc.end(), {0, 5, 0, 100, 0, 0});
    return pngfix::Chunk("fcTL", fc);
  };
  const uint32_t w = (uint32_t(png[16]) << 24) | (uint32_t(png[17]) << 16) | (uint32_t(png[18]) << 8) | png[19];
  const uint32_t h = (uint32_t(png[20]) << 24) | (uint32_t(png[21]) << 16) | (uint32_t(png[22]) << 8) | png[23];
  Bytes out = png;
  if (defaultIsFrame) out = pngfix::InsertAfterIhdr(out, control(0, w, h));
  out = pngfix::InsertAfterIhdr(out, pngfix::Chunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0}));
  Bytes fd = Be32(defaultIsFrame ? 2 : 1);
  const Bytes rows = pngfix::Zlib(Bytes(16 * (1 + 16 * 4), 0));
  fd.insert(fd.end(), rows.begin(), rows.end());
  Bytes tail = control(defaultIsFrame ? 1 : 0, 16, 16);
  const Bytes data = pngfix::Chunk("fdAT", fd);
  tail.insert(tail.end(), data.begin(), data.end());
  out.insert(out.end() - 12, tail.begin(), tail.end());  // before IEND
  return out;
}

}  // namespace

// An animated PNG's default image is its still: read row by row and reduced for the box as a
// plain PNG's picture, whether it is the first frame or only the still, with the frames'
// chunks stepped over, and marked animated so that the frames play after it.
TEST_F(PngStreamTest, AnimatedPngGivesItsDefaultImageReducedAndMarkedAnimated) {
  for (const Kind& k : {Kind{"rgba8", 6, 8, 240, 160, 60, 40}, Kind{"rgb8", 2, 8, 240, 160, 60, 40},
                        Kind{"gray8", 0, 8, 240, 160, 60, 40}}) {
    for (const bool defaultIsFrame : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (defaultIsFrame ? " first frame" : " still only"));
      const Bytes png = Animated(Encode(k), defaultIsFrame);
      WuffsPngDecoder whole;
      ImageData full;
      ASSERT_TRUE(whole.DecodeMemory(png.data(), png.size(), 0, 0, ScaleMode::Cover, full, nullptr));
      ImageData out;
      ASSERT_EQ(DecodePngFileStreamed(Write("anim.png", png), L"png", k.boxW, k.boxH, out, nullptr, nullptr),
                StreamedPng::Decoded);
      EXPECT_TRUE(out.animated);
      EXPECT_EQ(out.srcWidth, k.w);
      EXPECT_EQ(out.srcHeight, k.h);
      const int most = MostFromBlockAverage(out, full, 4);
      EXPECT_GE(most, 0) << "not the block average's size";
      EXPECT_LE(most, 1);
    }
  }
}

TEST_F(PngStreamTest, CutDamagedAndCancelledFilesFailCleanly) {
  const Kind k{"rgba8", 6, 8, 480, 320, 60, 40};
  const Bytes png = Encode(k);
  size_t idat = 8;
  while (std::string(png.begin() + idat + 4, png.begin() + idat + 8) != "IDAT")
    idat += 12 + ((size_t(png[idat]) << 24) | (size_t(png[idat + 1]) << 16) | (size_t(png[idat + 2]) << 8) | png[idat + 3]);
  const size_t idatLen =
      (size_t(png[idat]) << 24) | (size_t(png[idat + 1]) << 16) | (size_t(png[idat + 2]) << 8) | png[idat + 3];
  const Bytes cut(png.begin(), png.begin() + idat + 8 + idatLen / 2);
  Bytes badCrc = png;
  badCrc[idat + 8 + idatLen / 2] ^= 0x55;  // a critical chunk's CRC no longer holds
  // Garbage image data with a valid CRC: the inflate fails.
  Bytes junk(idatLen, 0xA7);
  Bytes garbled(png.begin(), png.begin() + idat);
  const Bytes chunk = pngfix::Chunk("IDAT", junk);
  garbled.insert(garbled.end(), chunk.begin(), chunk.end());
  garbled.insert(garbled.end(), png.begin() + idat + 12 + idatLen, png.end());
  for (const auto& [name, bytes] : {std::pair<const char*, const Bytes&>{"cut", cut}, {"crc", badCrc}, {"garbled", garbled}}) {
    SCOPED_TRACE(name);
    ImageData out;
    EXPECT_EQ(DecodePngFileStreamed(Write(std::string(name) + ".png", bytes), L"png", k.boxW, k.boxH, out, nullptr,
                                    nullptr),
              StreamedPng::Failed);
    EXPECT_FALSE(out.IsValid());
  }
  std::atomic<uint64_t> generation{1};
  CancelToken token;
  token.hardCounter = &generation;
  token.hardStart = 0;
  ImageData out;
  EXPECT_EQ(DecodePngFileStreamed(Write("whole.png", png), L"png", k.boxW, k.boxH, out, nullptr, &token),
            StreamedPng::Cancelled);
  EXPECT_FALSE(out.IsValid());
}

TEST_F(PngStreamTest, StreamHandsOutOnlyThePixelChunksAndStopsAtTheEnd) {
  const Kind k{"rgb8", 2, 8, 64, 48, 16, 12};
  Bytes png = Encode(k);
  const Bytes text(600000, 'x');  // an ancillary chunk larger than the stream's buffer
  Bytes textChunk = {'c', 'o', 'm', 'm', 'e', 'n', 't', 0};
  textChunk.insert(textChunk.end(), text.begin(), text.end());
  png = pngfix::InsertAfterIhdr(png, pngfix::Chunk("tEXt", textChunk));
  ImageData out;
  ASSERT_EQ(DecodePngFileStreamed(Write("text.png", png), L"png", k.boxW, k.boxH, out, nullptr, nullptr),
            StreamedPng::Decoded);
  EXPECT_EQ(out.width, 16u);
  EXPECT_EQ(out.height, 12u);
}

namespace {

// A PNG written by hand: every row filtered with the type the row's number picks (0 to 4 in
// turn, or `badType` on row `badRow`), the zlib stream optionally altered, and the image
// data cut into IDAT chunks of `piece` bytes so that rows and the stream's header and
// checksum straddle chunks.
struct HandPng {
  uint8_t colorType = 2;
  uint32_t w = 60, h = 400;
  uint32_t piece = 97;
  int badRow = -1;
  uint8_t badType = 5;
  int extraRows = 0;        // rows past the picture's height in the image data
  int missingRows = 0;      // rows left out of the image data
  bool badAdler = false;    // the stream's checksum changed (every chunk CRC still holds)
  bool presetDict = false;  // the zlib header asks for a preset dictionary
  std::vector<std::pair<size_t, uint8_t>> flips;  // bytes of the zlib stream changed (xor), CRCs made to hold
};

Bytes FilterRow(const std::vector<uint8_t>& row, const std::vector<uint8_t>* prev, unsigned bpp, uint8_t type) {
  Bytes out{type};
  for (size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? (*prev)[i] : 0, c = prev && i >= bpp ? (*prev)[i - bpp] : 0;
    int pred = 0;
    if (type == 1) pred = a;
    if (type == 2) pred = b;
    if (type == 3) pred = (a + b) >> 1;
    if (type == 4) {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    out.push_back(static_cast<uint8_t>(row[i] - pred));
  }
  return out;
}

Bytes WriteHandPng(const HandPng& p) {
  const unsigned bpp = p.colorType == 6 ? 4 : 3;
  Bytes raw;
  std::vector<uint8_t> prev;
  const uint32_t rows = p.h + p.extraRows - p.missingRows;
  for (uint32_t y = 0; y < rows; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(p.w) * bpp);
    for (uint32_t x = 0; x < p.w; ++x)
      for (unsigned c = 0; c < bpp; ++c) row[x * bpp + c] = c == 3 ? uint8_t(255 - (x * 3 + y) % 97) : Sample(x, y, int(c));
    const uint8_t type = static_cast<int>(y) == p.badRow ? p.badType : static_cast<uint8_t>(y % 5);
    const Bytes line = FilterRow(row, y ? &prev : nullptr, bpp, type);
    raw.insert(raw.end(), line.begin(), line.end());
    prev = row;
  }
  Bytes z = pngfix::Zlib(raw);
  if (p.badAdler) z.back() ^= 0x01;
  for (const auto& [at, bits] : p.flips) z[at % z.size()] ^= bits;
  if (p.presetDict) {
    const unsigned flags = (z[1] & 0xC0u) | 0x20u;  // FDICT set, the level kept
    z[1] = static_cast<uint8_t>(flags + (31 - (z[0] * 256u + flags) % 31) % 31);  // header check still holds
  }
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr = Be32(p.w);
  const Bytes hb = Be32(p.h);
  ihdr.insert(ihdr.end(), hb.begin(), hb.end());
  ihdr.insert(ihdr.end(), {8, p.colorType, 0, 0, 0});
  const Bytes head = pngfix::Chunk("IHDR", ihdr);
  png.insert(png.end(), head.begin(), head.end());
  for (size_t at = 0; at < z.size(); at += p.piece) {
    const Bytes c = pngfix::Chunk("IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + p.piece)));
    png.insert(png.end(), c.begin(), c.end());
  }
  const Bytes end = pngfix::Chunk("IEND", {});
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

}  // namespace

TEST_F(PngStreamTest, EveryFilterTypeAcrossSmallChunksGivesTheBlockAverageOfTheWholeDecode) {
  for (uint8_t colorType : {uint8_t(2), uint8_t(6)}) {
    for (uint32_t piece : {97u, 1u, 70000u}) {
      SCOPED_TRACE(std::to_string(colorType) + " piece " + std::to_string(piece));
      HandPng p;
      p.colorType = colorType;
      p.piece = piece;
      const Bytes png = WriteHandPng(p);
      WuffsPngDecoder whole;
      ImageData full;
      ASSERT_TRUE(whole.DecodeMemory(png.data(), png.size(), 0, 0, ScaleMode::Cover, full, nullptr));
      ImageData out;
      ASSERT_EQ(DecodePngFileStreamed(Write("hand.png", png), L"png", 15, 100, out, nullptr, nullptr),
                StreamedPng::Decoded);
      const int most = MostFromBlockAverage(out, full, p.w / out.width);
      EXPECT_GE(most, 0) << "not the block average's size";
      EXPECT_LE(most, 1);
    }
  }
}

TEST_F(PngStreamTest, DamagedImageDataFailsWhereverItLies) {
  struct Case {
    const char* name;
    HandPng p;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto change) {
    HandPng p;
    change(p);
    cases.push_back({name, p});
  };
  add("bad-filter-first-row", [](HandPng& p) { p.badRow = 0; });
  add("bad-filter-late-row", [](HandPng& p) { p.badRow = 333; });
  add("bad-filter-last-row", [](HandPng& p) { p.badRow = 399; p.badType = 200; });
  add("rows-missing", [](HandPng& p) { p.missingRows = 3; });
  add("rows-too-many", [](HandPng& p) { p.extraRows = 2; });
  add("checksum", [](HandPng& p) { p.badAdler = true; });
  add("checksum-rgba", [](HandPng& p) { p.badAdler = true; p.colorType = 6; });
  add("preset-dictionary", [](HandPng& p) { p.presetDict = true; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageData out;
    EXPECT_EQ(DecodePngFileStreamed(Write(std::string(c.name) + ".png", WriteHandPng(c.p)), L"png", 15, 100, out,
                                    nullptr, nullptr),
              StreamedPng::Failed);
    EXPECT_FALSE(out.IsValid());
  }
  // The same file unharmed decodes, so each failure above is its damage's.
  ImageData out;
  EXPECT_EQ(DecodePngFileStreamed(Write("sound.png", WriteHandPng(HandPng{})), L"png", 15, 100, out, nullptr, nullptr),
            StreamedPng::Decoded);
}

TEST_F(PngStreamTest, ChangedImageDataDecodesOnlyWhereTheWholeDecodeAgrees) {
  // Bytes of the compressed stream changed behind valid CRCs: the row route either fails
  // (and leaves the file to the whole decode) or gives what the whole decode gives.
  uint32_t seed = 12345, decoded = 0;
  for (int i = 0; i < 120; ++i) {
    HandPng p;
    p.h = 80;
    p.colorType = i % 2 ? 6 : 2;
    const int n = 1 + i % 3;
    for (int f = 0; f < n; ++f) {
      seed = seed * 1664525u + 1013904223u;
      p.flips.push_back({seed >> 8, static_cast<uint8_t>(1u << (seed % 8))});
    }
    SCOPED_TRACE(i);
    const Bytes png = WriteHandPng(p);
    ImageData out;
    const StreamedPng got = DecodePngFileStreamed(Write("flip.png", png), L"png", 15, 20, out, nullptr, nullptr);
    ASSERT_TRUE(got == StreamedPng::Decoded || got == StreamedPng::Failed);
    if (got != StreamedPng::Decoded) {
      EXPECT_FALSE(out.IsValid());
      continue;
    }
    ++decoded;
    WuffsPngDecoder whole;
    ImageData full;
    ASSERT_TRUE(whole.DecodeMemory(png.data(), png.size(), 0, 0, ScaleMode::Cover, full, nullptr));
    const int most = MostFromBlockAverage(out, full, p.w / out.width);
    EXPECT_GE(most, 0) << "not the block average's size";
    EXPECT_LE(most, 1);
  }
  RecordProperty("decoded", static_cast<int>(decoded));
}
