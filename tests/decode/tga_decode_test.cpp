// TGA through the generic decoder: run-length files are expanded before FreeImage sees
// them (runs past the picture refused, runs across scanlines read), and 16-bit grey is
// grey and alpha in every origin.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/freeimage_decoder.h"
#include "core/decode/png_decoder.h"
#include "core/decode/tga_rewrite.h"

using namespace vrellcore;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes TgaHead(uint32_t type, uint32_t w, uint32_t h, uint32_t depth, uint32_t descriptor, const std::string& id = "") {
  Bytes b(18 + id.size(), 0);
  b[0] = uint8_t(id.size());
  b[2] = uint8_t(type);
  b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
  b[16] = uint8_t(depth), b[17] = uint8_t(descriptor);
  if (!id.empty()) std::memcpy(b.data() + 18, id.data(), id.size());
  return b;
}

void Append(Bytes& b, std::initializer_list<uint8_t> v) { b.insert(b.end(), v); }

// The TGA 2.0 footer with no extension area and no developer directory.
void AppendFooter(Bytes& b) {
  b.insert(b.end(), 8, 0);
  const char sig[] = "TRUEVISION-XFILE.";
  b.insert(b.end(), sig, sig + sizeof(sig));
}

bool DecodeTga(const Bytes& file, ImageData& out) {
  FreeImageDecoder d(kFreeImageTarga, 0);
  return d.DecodeMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr);
}

// BGRA of output pixel (x, y).
const uint8_t* At(const ImageData& img, uint32_t x, uint32_t y) {
  return img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
}

class TgaDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
  }
  void TearDown() override { SetColorManagement(1); }
};

}  // namespace

TEST_F(TgaDecode, PacketsReachingPastTheLastPixelAreRefusedBeforeTheLibrary) {
  // 1 x 1000 of 24 bits in eight runs of 128 (1024 pixels): FreeImage's own guard misses
  // the rows' padding and writes 24 rows past its bitmap. Trailing bytes keep its read
  // cache large, as in a real file with more data after the pixels.
  Bytes tall = TgaHead(10, 1, 1000, 24, 0);
  for (int i = 0; i < 8; ++i) Append(tall, {0xFF, 1, 2, 3});
  tall.resize(tall.size() + 20000, 0);
  // A raw packet of 128 pixels in a picture of 16, and a grey run of 128 in one of 16.
  Bytes raw = TgaHead(10, 4, 4, 24, 0);
  raw.push_back(0x7F);
  raw.resize(raw.size() + 128 * 3, 9);
  Bytes grey = TgaHead(11, 4, 4, 8, 0);
  Append(grey, {0x8E, 7, 0x81, 7});  // 15 pixels, then a run of 2 where 1 is left
  Bytes grey16 = TgaHead(11, 2, 2, 16, 0x28);
  Append(grey16, {0x84, 50, 255});  // a run of 5 in a picture of 4
  struct Case {
    const char* name;
    const Bytes* file;
  } cases[] = {{"tall runs", &tall}, {"raw packet", &raw}, {"grey run", &grey}, {"grey16 run", &grey16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rewritten(3, 1);
    EXPECT_FALSE(RewriteTgaForFreeImage(c.file->data(), c.file->size(), rewritten)) << c.name;
    EXPECT_TRUE(rewritten.empty()) << c.name;
    ImageData out;
    EXPECT_FALSE(DecodeTga(*c.file, out)) << c.name;
    EXPECT_FALSE(out.IsValid()) << c.name;
    ImageData viaDispatch;
    DecodeStats st;
    EXPECT_FALSE(LoadImageFromMemory(c.file->data(), c.file->size(), 0, 0, ScaleMode::Within, viaDispatch, &st,
                                     nullptr, L"tga"))
        << c.name;
  }
  // The same tall picture with its last run ending on the last pixel decodes.
  Bytes exact = TgaHead(10, 1, 1000, 24, 0);
  for (int i = 0; i < 7; ++i) Append(exact, {0xFF, 1, 2, 3});
  Append(exact, {0xFF - 24, 1, 2, 3});
  exact.resize(exact.size() + 20000, 0);
  ImageData out;
  ASSERT_TRUE(DecodeTga(exact, out));
  EXPECT_EQ(out.height, 1000u);
  EXPECT_EQ(At(out, 0, 0)[0], 1);
  EXPECT_EQ(At(out, 0, 999)[2], 3);
}

TEST_F(TgaDecode, PacketsRunningAcrossScanlinesDecodeInFull) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t w, h;
    // Blue of each output pixel, rows top-down.
    std::vector<uint8_t> blue;
  } cases[3];
  // 3 x 2 bottom-up: one run of 6 covers both rows.
  cases[0] = {"one run", TgaHead(10, 3, 2, 24, 0), 3, 2, {5, 5, 5, 5, 5, 5}};
  Append(cases[0].file, {0x85, 5, 6, 7});
  // 3 x 2 top-down: a raw packet of 4 ends inside row 1, a run of 2 finishes it.
  cases[1] = {"raw then run", TgaHead(10, 3, 2, 24, 0x20), 3, 2, {1, 2, 3, 4, 9, 9}};
  Append(cases[1].file, {0x03, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0x81, 9, 0, 0});
  // 1 x 1000 top-down in eight runs of 125, one colour each, with an ID field and the TGA
  // 2.0 footer: FreeImage's read cache, sized from the bytes per row, would hold no pixel.
  cases[2] = {"tall", TgaHead(10, 1, 1000, 24, 0x20, "id"), 1, 1000, {}};
  for (uint8_t i = 0; i < 8; ++i) {
    Append(cases[2].file, {0x80 | 124, uint8_t(10 + i), 0, 0});
    cases[2].blue.insert(cases[2].blue.end(), 125, uint8_t(10 + i));
  }
  AppendFooter(cases[2].file);
  for (const Case& c : cases) {
    ImageData out;
    ASSERT_TRUE(DecodeTga(c.file, out)) << c.name;
    ASSERT_EQ(out.width, c.w) << c.name;
    ASSERT_EQ(out.height, c.h) << c.name;
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(At(out, x, y)[0], c.blue[y * c.w + x]) << c.name << " at " << x << "," << y;
        ASSERT_EQ(At(out, x, y)[3], 255) << c.name;
      }
  }
}

TEST_F(TgaDecode, SixteenBitGreyIsGreyThenAlphaInEveryOrigin) {
  // The picture as seen, rows top-down: grey and alpha per pixel, with repeats so that the
  // run-length form holds runs (some across scanlines) as well as raw packets.
  constexpr uint32_t kW = 4, kH = 3;
  const uint8_t grey[kH][kW] = {{10, 10, 10, 60}, {60, 60, 90, 120}, {150, 180, 200, 200}};
  const uint8_t alpha[kH][kW] = {{255, 255, 255, 128}, {128, 128, 255, 0}, {255, 64, 255, 255}};
  Bytes expected(kW * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &expected[(y * kW + x) * 4];
      p[0] = p[1] = p[2] = grey[y][x];
      p[3] = alpha[y][x];
    }
  PremultiplyBgra(expected.data(), kW, kH, kW * 4);

  struct Origin {
    const char* name;
    uint8_t bits;  // descriptor bits 4 (right to left) and 5 (top to bottom)
  } origins[] = {{"bottom-left", 0x00}, {"bottom-right", 0x10}, {"top-left", 0x20}, {"top-right", 0x30}};
  for (const Origin& o : origins) {
    const bool right = o.bits & 0x10, top = o.bits & 0x20;
    // The pixels in file order.
    std::vector<std::pair<uint8_t, uint8_t>> stored;
    for (uint32_t r = 0; r < kH; ++r)
      for (uint32_t c = 0; c < kW; ++c) {
        const uint32_t y = top ? r : kH - 1 - r, x = right ? kW - 1 - c : c;
        stored.emplace_back(grey[y][x], alpha[y][x]);
      }
    for (const bool rle : {false, true}) {
      Bytes file = TgaHead(rle ? 11 : 3, kW, kH, 16, o.bits | 8, "g16");
      if (!rle) {
        for (const auto& [g, a] : stored) Append(file, {g, a});
      } else {
        // Runs of equal pixels, raw packets between them; packets ignore scanlines.
        for (size_t i = 0; i < stored.size();) {
          size_t run = 1;
          while (i + run < stored.size() && stored[i + run] == stored[i]) ++run;
          if (run >= 2) {
            Append(file, {uint8_t(0x80 | (run - 1)), stored[i].first, stored[i].second});
            i += run;
            continue;
          }
          size_t n = 1;
          while (i + n < stored.size() && (i + n + 1 >= stored.size() || stored[i + n + 1] != stored[i + n])) ++n;
          file.push_back(uint8_t(n - 1));
          for (size_t k = 0; k < n; ++k) Append(file, {stored[i + k].first, stored[i + k].second});
          i += n;
        }
      }
      AppendFooter(file);
      const std::string label = std::string(o.name) + (rle ? " rle" : " raw");
      ImageData out;
      DecodeStats st;
      ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"tga"))
          << label;
      EXPECT_STREQ(st.decoder, "freeimage") << label;
      ASSERT_EQ(out.width, kW) << label;
      ASSERT_EQ(out.height, kH) << label;
      for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
          EXPECT_EQ(0, std::memcmp(At(out, x, y), &expected[(y * kW + x) * 4], 4)) << label << " at " << x << "," << y;
    }
  }
  // Cut short, raw or run-length, it is refused.
  Bytes cut = TgaHead(3, kW, kH, 16, 8);
  cut.resize(cut.size() + kW * kH * 2 - 1, 7);
  ImageData out;
  EXPECT_FALSE(DecodeTga(cut, out));
  Bytes cutRle = TgaHead(11, kW, kH, 16, 8);
  Append(cutRle, {0x80 | 10, 7, 7});  // 11 of 12 pixels
  EXPECT_FALSE(DecodeTga(cutRle, out));
}
