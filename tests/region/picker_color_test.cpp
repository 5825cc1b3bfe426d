// The colour picker's arithmetic: box samples in the reference grid (reduced pictures, edges,
// alpha), HDR half floats, the colour models, the history of five and the text forms.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "viewer/foundation/lang.h"
#include "viewer/region/picker_color.h"

using foundation::Lang;

namespace {

using region::colorpicker::PickedColor;
using region::colorpicker::SourceState;

// A picture of w x h premultiplied BGRA pixels, each set by f(x, y) as {b, g, r, a}.
template <typename F>
vrellcore::ImageData Picture(std::uint32_t w, std::uint32_t h, F f) {
  // The stride is eight bytes longer than the row's pixels, so a sampler that took width * 4 for
  // the row length would read wrong values from the second row on.
  vrellcore::ImageData img;
  img.width = w, img.height = h, img.stride = w * 4 + 8;
  // The trailing () zeroes the buffer, padding included. The cast makes the product a size_t, so
  // it cannot overflow in 32 bits.
  img.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(img.stride) * h]());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 4> p = f(x, y);
      std::memcpy(img.pixels.get() + y * img.stride + x * 4, p.data(), 4);
    }
  return img;
}

TEST(PickerSample, BoxesReadTheStoredPixelsOfTheReferenceGrid) {
  // Red channel = 10·x + y on a 20 x 20 picture.
  const vrellcore::ImageData img = Picture(20, 20, [](std::uint32_t x, std::uint32_t y) {
    // The largest value is 10 * 19 + 19 = 209, which fits a byte. The value depends on both
    // coordinates, so a swap of x and y shows: (3, 4) is 34 but (4, 3) is 43.
    return std::array<std::uint8_t, 4>{0, 0, static_cast<std::uint8_t>(10 * x + y), 255};
  });
  // refW and refH give the grid in which x and y are counted, which may differ from the stored
  // size. In a 40-wide grid over 20 stored columns, x 10 falls on column 10 * 20 / 40 = 5. The + 4
  // in the expected sums rounds a division by 9 to the nearest value: at the corner (33 + 4) / 9 =
  // 4, where 33 / 9 alone would be cut to 3.
  const struct {
    float refW, refH;
    int x, y, size;
    int red;
  } cases[] = {
      {20, 20, 3, 4, 1, 34},
      {40, 40, 10, 10, 1, 55},                 // shown at half size: (10, 10) reads stored (5, 5)
      {20, 20, 0, 0, 3, (0 + 0 + 10 + 0 + 0 + 10 + 1 + 1 + 11 + 4) / 9},  // edges repeat
      {20, 20, 5, 5, 5, 55},                   // 25 pixels, symmetric
      {20, 20, 5, 5, 4, 55},                   // even sizes take half toward zero: 5 x 5
      {20, 20, 19, 19, 3, (3 * 10 * (18 + 19 + 19) + 3 * (18 + 19 + 19) + 4) / 9},  // 205
  };
  for (const auto& c : cases) {
    PickedColor out;
    ASSERT_TRUE(region::colorpicker::SampleBox(img, c.refW, c.refH, c.x, c.y, c.size, out));
    EXPECT_EQ(out.r, c.red) << c.x << "," << c.y << " size " << c.size;
    EXPECT_EQ(out.a, 255);
  }
}

TEST(PickerSample, EdgeBoxesRepeatThePixelsAtTheBorder) {
  // Red = 60·x: a 3 x 3 box at (0, 0) reads columns 0, 0, 1 on each of its rows.
  const vrellcore::ImageData img = Picture(4, 4, [](std::uint32_t x, std::uint32_t) {
    return std::array<std::uint8_t, 4>{0, 0, static_cast<std::uint8_t>(x * 60), 255};
  });
  PickedColor out;
  ASSERT_TRUE(region::colorpicker::SampleBox(img, 4, 4, 0, 0, 3, out));
  EXPECT_EQ(out.r, 20) << "(0 + 0 + 60) · 3 / 9";
  ASSERT_TRUE(region::colorpicker::SampleBox(img, 4, 4, 3, 3, 3, out));
  EXPECT_EQ(out.r, 160) << "(120 + 180 + 180) · 3 / 9";
  // An average with a remainder is rounded: columns 0, 1, 2 read 1, 2, 2 on each row.
  const vrellcore::ImageData odd = Picture(3, 1, [](std::uint32_t x, std::uint32_t) {
    return std::array<std::uint8_t, 4>{0, 0, static_cast<std::uint8_t>(x == 0 ? 1 : 2), 255};
  });
  // The picture is one pixel high, so the box reads row 0 three times. The sum is 15, and cutting
  // 15 / 9 instead of rounding it would give 1.
  ASSERT_TRUE(region::colorpicker::SampleBox(odd, 3, 1, 1, 0, 3, out));
  EXPECT_EQ(out.r, 2) << "(1 + 2 + 2) · 3 / 9 = 1.67";
}

TEST(PickerSample, PartlyTransparentPixelsAreUnpremultiplied) {
  // The colour is stored * 255 / alpha, rounded and limited to 255: 64 at alpha 128 gives 127.5,
  // so 128, while 200 at 128 would give 398 and becomes 255. At alpha 0 there is nothing to divide
  // by, and the stored value comes back unchanged, as 50 does.
  const struct {
    std::uint8_t stored, alpha;
    int red, a;
  } cases[] = {{64, 128, 128, 128}, {200, 128, 255, 128}, {0, 0, 0, 0}, {50, 0, 50, 0}, {77, 255, 77, 255}, {1, 1, 255, 1}};
  for (const auto& c : cases) {
    const vrellcore::ImageData img = Picture(1, 1, [&](std::uint32_t, std::uint32_t) {
      return std::array<std::uint8_t, 4>{0, 0, c.stored, c.alpha};
    });
    PickedColor out;
    ASSERT_TRUE(region::colorpicker::SampleBox(img, 1, 1, 0, 0, 1, out));
    EXPECT_EQ(out.r, c.red) << int(c.stored) << "/" << int(c.alpha);
    EXPECT_EQ(out.a, c.a);
  }
}

TEST(PickerSample, RefusesWhatCannotBeSampled) {
  const vrellcore::ImageData img = Picture(2, 2, [](std::uint32_t, std::uint32_t) {
    return std::array<std::uint8_t, 4>{1, 2, 3, 255};
  });
  PickedColor out;
  // The refused inputs are, in turn, a picture without pixels, a reference width of zero, a
  // negative reference height and a negative box size.
  EXPECT_FALSE(region::colorpicker::SampleBox(vrellcore::ImageData{}, 2, 2, 0, 0, 1, out));
  EXPECT_FALSE(region::colorpicker::SampleBox(img, 0, 2, 0, 0, 1, out));
  EXPECT_FALSE(region::colorpicker::SampleBox(img, 2, -1, 0, 0, 1, out));
  EXPECT_FALSE(region::colorpicker::SampleBox(img, 2, 2, 0, 0, -1, out));
  // The picture's red is 3, so red 0 and alpha 255 show that the refused calls left the result at
  // its defaults.
  EXPECT_EQ(out.r, 0);
  EXPECT_EQ(out.a, 255);
  region::colorpicker::HdrColor hdr;
  EXPECT_FALSE(region::colorpicker::SampleHdrBox(img, 2, 2, 0, 0, 1, hdr)) << "no HDR plane";
}

TEST(PickerSample, HalfFloats) {
  // A half has one sign bit, five exponent bits with a bias of 15 and ten fraction bits. 0x3C00
  // has exponent 15 and is 1; 0x0001 is the smallest subnormal, 2^-24, and 0x03FF is 1023 times
  // that. Infinities become the largest finite value, 65504, with their sign, and NaN becomes 0,
  // so one such pixel cannot spoil an average.
  const struct {
    std::uint16_t half;
    float value;
  } cases[] = {{0x0000, 0.0f},       {0x3C00, 1.0f},     {0xC000, -2.0f},      {0x3800, 0.5f},
               {0x0001, 5.9604645e-8f}, {0x03FF, 6.097555e-5f}, {0x7BFF, 65504.0f}, {0x7C00, 65504.0f},
               {0xFC00, -65504.0f},  {0x7E00, 0.0f},     {0x7C01, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(region::colorpicker::HalfToFloat(c.half), c.value) << std::hex << c.half;
}

TEST(PickerSample, HdrBoxesAverageThePlane) {
  vrellcore::ImageData img;
  // The plane has its own size, and the picture's 8-bit pixels are left empty, so the samples
  // below can come from nowhere but the plane.
  img.hdrWidth = 2, img.hdrHeight = 1;
  img.hdr = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[16]());
  // Two pixels of four halves in the order red, green, blue, alpha: (1, 2, infinity, 1) and (2, 2,
  // NaN, 1). That makes 16 bytes, the size of the buffer.
  const std::uint16_t px[8] = {0x3C00, 0x4000, 0x7C00, 0x3C00, 0x4000, 0x4000, 0x7E00, 0x3C00};
  std::memcpy(img.hdr.get(), px, 16);
  region::colorpicker::HdrColor out;
  ASSERT_TRUE(region::colorpicker::SampleHdrBox(img, 2, 1, 0, 0, 1, out));
  EXPECT_FLOAT_EQ(out.r, 1.0f);
  EXPECT_FLOAT_EQ(out.b, 65504.0f) << "infinity";
  ASSERT_TRUE(region::colorpicker::SampleHdrBox(img, 2, 1, 1, 0, 1, out));
  EXPECT_FLOAT_EQ(out.b, 0.0f) << "NaN";
  // In a grid 4 wide, x 2 falls on plane column 2 * 2 / 4 = 1, whose red is 2.
  ASSERT_TRUE(region::colorpicker::SampleHdrBox(img, 4, 2, 2, 0, 1, out)) << "the plane read in the reference grid";
  EXPECT_FLOAT_EQ(out.r, 2.0f);
  // The box at the left edge reads columns 0, 0 and 1 in its three rows, 12 / 9 = 1.333 in red.
  // Unlike the 8-bit average, this one is not rounded.
  ASSERT_TRUE(region::colorpicker::SampleHdrBox(img, 2, 1, 0, 0, 3, out));
  EXPECT_FLOAT_EQ(out.r, (1 + 1 + 2) * 3 / 9.0f);
}

TEST(PickerColour, Models) {
  // The fields are the hue, then saturation and lightness for HSL, saturation and value for HSV,
  // then CMYK. For red 224 the lightness is 112 / 255 = 43.9 % and the value 87.8 %. For (255, 0,
  // 128) the hue is 60 * (0 - 128) / 255 = -30.12, which wraps to 329.88. Greys have no hue and
  // report 0, and black has no ink but k, where a division by 1 - k would fail.
  const struct {
    PickedColor c;
    float h, sl, l, sv, v;
    int cy, m, y, k;
  } cases[] = {
      {{224, 0, 0, 255}, 0, 100, 44, 100, 88, 0, 100, 100, 12},
      {{255, 255, 255, 255}, 0, 0, 100, 0, 100, 0, 0, 0, 0},
      {{0, 0, 0, 255}, 0, 0, 0, 0, 0, 0, 0, 0, 100},
      {{0, 255, 0, 255}, 120, 100, 50, 100, 100, 100, 0, 100, 0},
      {{0, 0, 255, 255}, 240, 100, 50, 100, 100, 100, 100, 0, 0},
      {{255, 0, 128, 255}, 329.88f, 100, 50, 100, 100, 0, 100, 50, 0},
      {{128, 128, 128, 255}, 0, 0, 50.2f, 0, 50.2f, 0, 0, 0, 50},
  };
  for (const auto& c : cases) {
    float h, s, l, hv, sv, v;
    region::colorpicker::ToHsl(c.c, h, s, l);
    region::colorpicker::ToHsv(c.c, hv, sv, v);
    EXPECT_NEAR(h, c.h, 0.05) << c.c.r << "," << c.c.g << "," << c.c.b;
    EXPECT_NEAR(hv, c.h, 0.05);
    EXPECT_NEAR(s, c.sl, 0.05);
    // Lightness and value get a wider tolerance because the table holds some of them as whole
    // numbers: 44 stands for 43.92 and 88 for 87.84.
    EXPECT_NEAR(l, c.l, 0.2);
    EXPECT_NEAR(sv, c.sv, 0.05);
    EXPECT_NEAR(v, c.v, 0.2);
    int cy, m, y, k;
    region::colorpicker::ToCmyk(c.c, cy, m, y, k);
    EXPECT_EQ(cy, c.cy);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(k, c.k);
  }
}

TEST(PickerColour, TheHistoryKeepsFiveWithoutDuplicates) {
  std::deque<std::uint32_t> recent;
  for (std::uint32_t c : {1u, 2u, 3u}) region::colorpicker::PushRecent(recent, c);
  EXPECT_EQ(recent, (std::deque<std::uint32_t>{3, 2, 1}));
  // A colour already in the list moves to the front instead of being added again, so the length
  // stays 3. Pushing the front colour once more changes nothing.
  region::colorpicker::PushRecent(recent, 1);
  EXPECT_EQ(recent, (std::deque<std::uint32_t>{1, 3, 2}));
  region::colorpicker::PushRecent(recent, 1);
  EXPECT_EQ(recent, (std::deque<std::uint32_t>{1, 3, 2}));
  // From 1, 3, 2 the pushes give 4, 1, 3, 2, then 5, 4, 1, 3, 2, then 6, 5, 4, 1, 3. The 2 falls
  // out because it was the one used longest ago.
  for (std::uint32_t c : {4u, 5u, 6u}) region::colorpicker::PushRecent(recent, c);
  EXPECT_EQ(recent, (std::deque<std::uint32_t>{6, 5, 4, 1, 3})) << "the sixth drops the oldest";
  // Red takes the highest of the three bytes and alpha is left out, so two picks that differ in
  // alpha alone count as the same colour in the history.
  EXPECT_EQ(region::colorpicker::Packed(PickedColor{0x12, 0x34, 0x56, 255}), 0x123456u);
}

// The first text is the shortest form: an opaque pick of a single pixel has no alpha line, no box
// size, no source and no HDR line. The second part turns these on together and checks where they
// are inserted.
TEST(PickerText, TheFullTextOfAPick) {
  region::colorpicker::ColourTexts t;
  t.display = {224, 0, 0, 255};
  t.x = 12, t.y = 7;
  const std::wstring disp = Lang("Picker.DispLabel");
  EXPECT_EQ(region::colorpicker::FullText(t),
            L"#E00000\r\nRGB: 224, 0, 0\r\nHSL: 0\u00B0, 100%, 44%\r\nHSV: 0\u00B0, 100%, 88%\r\n"
            L"CMYK: 0%, 100%, 100%, 12%\r\nx, y: 12, 7\r\n" +
                disp + L"  #E00000 \u00B7 rgb(224, 0, 0)");
  t.display.a = 128;
  t.sampleSize = 3;
  t.sourceState = SourceState::Ready;
  t.sourceOk = true;
  t.source = {255, 0, 0, 255};
  t.hdrOk = true;
  t.hdr = {1.5f, 0.25f, 0};
  const std::wstring full = region::colorpicker::FullText(t);
  EXPECT_NE(full.find(L"\r\nA: 128\r\nHSL"), std::wstring::npos);
  EXPECT_NE(full.find(L"x, y: 12, 7 (3\u00D73)\r\n"), std::wstring::npos);
  // The source has no colour profile flag set here, which is why "(sRGB)" stands after its label.
  EXPECT_NE(full.find(std::wstring(Lang("Picker.SrcLabel")) + L" (sRGB)  #FF0000 \u00B7 rgb(255, 0, 0)\r\nHDR: 1.500, 0.250, 0.000"),
            std::wstring::npos);
  EXPECT_NE(full.back(), L'\n') << "no trailing line";
  // The display colour has alpha 128 by now, yet the hex and rgb() forms come out as for an opaque
  // colour.
  EXPECT_EQ(region::colorpicker::HexText(t.display), L"#E00000");
  EXPECT_EQ(region::colorpicker::RgbFunctionText(t.display), L"rgb(224, 0, 0)");
}

TEST(PickerText, SourceLinesByState) {
  // The labels come from the language table, so the expected lines hold in whichever language the
  // program runs.
  const std::wstring src = Lang("Picker.SrcLabel"), disp = Lang("Picker.DispLabel");
  const PickedColor display{128, 128, 128, 255}, source{255, 0, 0, 255};
  const std::wstring suffix = L" \u00B7 " + disp + L"  #808080";
  // The short form adds the display colour as a suffix, except when the display is the source.
  // Ready with ok false reads as a failure, the same words as the Failed state.
  const struct {
    SourceState state;
    bool icc, ok, longForm;
    std::wstring line;
  } cases[] = {
      {SourceState::None, false, false, true, L""},
      {SourceState::DisplayIsSource, false, false, true, src + L" = " + disp},
      {SourceState::DisplayIsSource, false, false, false, src + L" = " + disp},
      {SourceState::Loading, false, false, true, src + L"  " + Lang("Picker.SrcLoading")},
      {SourceState::Loading, false, false, false, src + L"  " + Lang("Picker.SrcLoading") + suffix},
      {SourceState::Ready, false, true, true, src + L" (sRGB)  #FF0000 \u00B7 rgb(255, 0, 0)"},
      {SourceState::Ready, true, true, true, src + L"  #FF0000 \u00B7 rgb(255, 0, 0)"},
      {SourceState::Ready, true, true, false, src + L"  #FF0000" + suffix},
      {SourceState::Ready, true, false, false, src + L"  " + Lang("Picker.SrcFailed") + suffix},
      {SourceState::Oversize, false, false, false, src + L"  " + Lang("Picker.SrcOversize") + suffix},
      {SourceState::Failed, false, false, true, src + L"  " + Lang("Picker.SrcFailed")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(region::colorpicker::SourceLine(c.state, c.icc, display, source, c.ok, c.longForm), c.line)
        << static_cast<int>(c.state) << " long " << c.longForm;
}

TEST(PickerText, PanelLinesCountFiveSixOrSeven) {
  region::colorpicker::ColourTexts t;
  t.display = {10, 20, 30, 255};
  std::deque<std::wstring> lines = region::colorpicker::PanelLines(t);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], L"RGB  10, 20, 30");
  // Key is 1 - 30 / 255 = 88 %. The rest is measured against the largest channel: cyan (30 - 10) /
  // 30 = 67 %, magenta (30 - 20) / 30 = 33 %, yellow 0.
  EXPECT_EQ(lines[3], L"CMYK  67%, 33%, 0%, 88%");
  EXPECT_EQ(lines[4], L"x, y  0, 0");
  // Alpha, box size and the pinned mark extend lines that exist already. The sixth line comes from
  // the source state, and the HDR values add the seventh at the end.
  t.display.a = 254;
  t.sampleSize = 5;
  t.pinned = true;
  t.sourceState = SourceState::Loading;
  lines = region::colorpicker::PanelLines(t);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], L"RGB  10, 20, 30 \u00B7 A 254");
  EXPECT_EQ(lines[4], std::wstring(L"x, y  0, 0 \u00B7 5\u00D75 \u00B7 ") + Lang("Picker.Pinned"));
  t.hdrOk = true;
  lines = region::colorpicker::PanelLines(t);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6], L"HDR  0.000, 0.000, 0.000");
}

}  // namespace
