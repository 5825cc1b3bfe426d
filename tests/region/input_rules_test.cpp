// The region tool's input rules on their inputs: what a point hits in a layout, when two
// layouts differ, the replay of a fast second click against the layout the user saw, the keys
// the size editor never takes, the magnifier cursor, and the upload image's flattening and
// reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"
#include "viewer/app/app_context.h"
#include "core/decode/image_data.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_input.h"
#include "viewer/region/region_paint.h"
#include "viewer/region/region_state.h"

using app::AppContext;
using region::BakeOrientation;

using namespace region::search;

namespace {

// The order is left, top, right, bottom, which the tests rely on when they index a single edge,
// such as selRect[3] for the bottom.
void Set(float r[4], float l, float t, float rr, float b) { r[0] = l, r[1] = t, r[2] = rr, r[3] = b; }

// A selection (100, 100)-(300, 200) with a bar below it: two boxes and two buttons.
HitLayout Sample() {
  HitLayout l;
  l.selValid = true;
  Set(l.selRect, 100, 100, 300, 200);
  l.barValid = true;
  Set(l.panel, 100, 220, 400, 280);
  Set(l.buttons[kBtnCopy], 110, 250, 150, 270);
  Set(l.buttons[kBtnClose], 360, 250, 390, 270);
  l.boxesValid = true;
  Set(l.boxes[0], 200, 225, 240, 245);
  Set(l.boxes[1], 250, 225, 290, 245);
  return l;
}

std::string Name(const Hit& h) {
  char b[16];
  // The result is a std::string with its own characters, so nothing refers to the local buffer
  // after the return.
  return HitName(h, b, sizeof b);
}

TEST(RegionHit, APointHitsTheBarThenTheHandlesThenTheSelection) {
  const HitLayout l = Sample();
  // Handles reach beyond the thin outline: (92, 150) lies 8 pixels outside the left edge and (310,
  // 190) is 10 pixels off the corner both ways, yet both still hit. A box includes its bottom
  // edge, as (289, 245) shows. Without the panel, the point over the copy button is plain
  // "outside".
  const struct {
    float x, y;
    bool withPanel;
    const char* want;
  } cases[] = {
      {210, 230, true, "box-w"},     {289, 245, true, "box-h"},    {120, 260, true, "btn1"},
      {370, 260, true, "btn6"},      {170, 260, true, "panel"},    {100, 100, true, "handle0"},
      {200, 108, true, "handle1"},   {310, 190, true, "handle4"},  {92, 150, true, "handle7"},
      {150, 150, true, "inside"},    {50, 50, true, "outside"},    {120, 260, false, "outside"},
      {300, 200, false, "handle4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Name(HitTestLayout(l, c.withPanel, c.x, c.y)), c.want) << c.x << "," << c.y;
  // With neither a selection nor a bar there is nothing to be outside of, so the answer is "none"
  // and not "outside".
  HitLayout none;
  EXPECT_EQ(Name(HitTestLayout(none, true, 10, 10)), "none");
}

TEST(RegionHit, LayoutsDifferBeyondHalfAPixel) {
  const HitLayout a = Sample();
  // Coordinates are compared with a tolerance, so a 0.4 pixel nudge counts as the same layout. The
  // validity flags are compared too: clearing one makes the layouts differ even though the numbers
  // stay equal.
  const struct {
    const char* name;
    void (*change)(HitLayout&);
    bool differs;
  } cases[] = {
      {"same", [](HitLayout&) {}, false},
      {"box nudged 0.4 px", [](HitLayout& l) { l.boxes[0][0] += 0.4f; }, false},
      {"box moved 1 px", [](HitLayout& l) { l.boxes[1][2] += 1; }, true},
      {"button moved", [](HitLayout& l) { l.buttons[kBtnCopy][1] -= 2; }, true},
      {"selection moved", [](HitLayout& l) { l.selRect[3] += 3; }, true},
      {"boxes gone", [](HitLayout& l) { l.boxesValid = false; }, true},
      {"bar gone", [](HitLayout& l) { l.barValid = false; }, true},
  };
  for (const auto& c : cases) {
    // Each row starts from a fresh copy, so changes don't add up from case to case.
    HitLayout b = a;
    c.change(b);
    EXPECT_EQ(HitLayoutDiffers(a, b), c.differs) << c.name;
  }
}

TEST(RegionHit, AFastSecondClickIsResolvedAgainstTheLayoutSeen) {
  testenv::EnsureQtApp();
  auto ctx = std::make_unique<AppContext>();
  // The snapshot lives in state shared through Region(), so each case sets all the stale fields
  // again before the call.
  RegionState& s = Region();
  const unsigned dbl = GetDoubleClickTime();
  const int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  // The return value says what to do with the click: 0 uses the fresh hit and discards the
  // snapshot, 1 goes ahead with the target the user saw, 2 swallows the click. In the first row
  // the fresh layout says "inside" but the snapshot has a box there, so the hit is rewritten to
  // "box-w".
  const struct {
    const char* name;
    Hit fresh;
    unsigned dt;
    int dx;
    int want;
    const char* after;  // the hit it leaves
    bool keeps;         // the snapshot stays
  } cases[] = {
      {"the box seen opens", {kHitInside, -1}, 10, 0, 1, "box-w", true},
      {"the same button proceeds", {kHitButton, kBtnCopy}, 10, 0, 1, "btn1", true},
      {"another target is consumed", {kHitOutside, -1}, 10, 0, 2, "outside", true},
      {"too late uses the fresh hit", {kHitOutside, -1}, dbl + 1, 0, 0, "outside", false},
      {"too far uses the fresh hit", {kHitOutside, -1}, 10, half + 1, 0, "outside", false},
  };
  // One point per case, in the same order as the table; a new case needs its point here as well.
  // (170, 260) falls on the bar between the buttons, so the snapshot sees "panel" there.
  const float points[][2] = {{210, 230}, {120, 260}, {170, 260}, {170, 260}, {170, 260}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    s.staleLayout = Sample();
    s.staleValid = true;
    s.staleTime = 1000;
    // The first click is placed dx to the left of the second, so half + 1 is just past the
    // permitted distance, as dbl + 1 is just past the permitted time.
    s.staleX = static_cast<int>(points[i][0]) - c.dx;
    s.staleY = static_cast<int>(points[i][1]);
    Hit hit = c.fresh;
    EXPECT_EQ(ResolveStaleClick(*ctx, hit, true, static_cast<int>(points[i][0]), static_cast<int>(points[i][1]),
                                1000 + c.dt, false),
              c.want)
        << c.name;
    EXPECT_EQ(Name(hit), c.after) << c.name;
    EXPECT_EQ(s.staleValid, c.keeps) << c.name;
  }
  // Cleared so that no later test in the process resolves a click against this snapshot.
  s.staleValid = false;
}

TEST(RegionHit, ModifierAndSystemKeysNeverReachTheEditor) {
  // The rows with false matter as much as the others: the digit '0' has to get through for a size
  // to be typed. The pair 183 and 184 fixes where the upper group of codes ends.
  const struct {
    unsigned vk;
    bool modifier;
  } cases[] = {{16, true},  {17, true},  {18, true},   {20, true},   {44, true},  {91, true},  {92, true},
               {95, true},  {144, true}, {145, true},  {160, true},  {173, true}, {183, true}, {'0', false},
               {13, false}, {27, false}, {37, false},  {184, false}, {96, false}, {9, false}};
  for (const auto& c : cases) EXPECT_EQ(IsModifierKey(c.vk), c.modifier) << c.vk;
}

TEST(RegionCursor, TheMagnifierIsSizedForTheDpiAndOutlinedInWhite) {
  // The size grows with the DPI from 32 at 96, so 120 gives 32 * 120 / 96 = 40, but it never drops
  // below 32: 72 DPI would otherwise give 24.
  const struct {
    int dpi, size;
  } sizes[] = {{96, 32}, {144, 48}, {72, 32}, {192, 64}, {120, 40}};
  for (const auto& c : sizes) EXPECT_EQ(ZoomCursorSize(c.dpi), c.size) << c.dpi;
  const int s = 32;
  std::vector<std::uint8_t> px(s * s * 4);
  DrawZoomCursor(s, px.data());
  // Pixels are four bytes each, row after row without padding, with alpha in the last byte.
  auto at = [&](int x, int y) { return px.data() + (y * s + x) * 4; };
  // On the ring (radius 0.26 s right of the lens centre): black ink, opaque.
  const std::uint8_t* ring = at(static_cast<int>(0.4 * s + 0.26 * s), static_cast<int>(0.4 * s));
  EXPECT_EQ(ring[3], 255);
  EXPECT_LT(ring[0], 40);
  // Just outside the ring: the white halo.
  const std::uint8_t* halo = at(static_cast<int>(0.4 * s + 0.26 * s + 0.045 * s + 1.2), static_cast<int>(0.4 * s));
  // This check gives the next one its meaning, since a clear pixel would also have colour equal to
  // alpha.
  EXPECT_GT(halo[3], 100);
  EXPECT_EQ(halo[0], halo[3]) << "premultiplied white";
  // Far from the glyph: clear.
  EXPECT_EQ(at(31, 0)[3], 0);
  EXPECT_EQ(at(0, 31)[3], 0);
}

TEST(RegionUpload, FlatteningCompositesPremultipliedPixelsOnWhite) {
  // White shows through by 255 - alpha, which is added to each colour: 64 at alpha 128 becomes 64
  // + 127 = 191, and 200 at alpha 200 becomes exactly 255. The sum fits a byte only while colour
  // stays at or below alpha.
  std::vector<std::uint8_t> px = {0, 0, 0, 0, 64, 64, 64, 128, 10, 20, 30, 255, 0, 0, 200, 200};
  FlattenOnWhite(px);
  const std::vector<std::uint8_t> want = {255, 255, 255, 255, 191, 191, 191, 255,
                                          10,  20,  30,  255, 55,  55,  255, 255};
  EXPECT_EQ(px, want);
}

TEST(RegionUpload, TheLongerSideIsReducedTo1600ByNearestNeighbour) {
  // The shorter side is rounded, not cut: 3 * 1600 / 1601 is about 2.998 and stays 3. Pictures
  // already within 1600 are never enlarged.
  const struct {
    int w, h, wantW, wantH;
  } cases[] = {{4000, 1000, 1600, 400}, {1601, 3, 1600, 3}, {1600, 1600, 1600, 1600}, {3, 4000, 1, 1600},
               {100, 50, 100, 50}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    UploadSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
  }
  // Each pixel holds its own column number: the output takes the column under its centre.
  int w = 4000, h = 2;
  std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      // Column numbers go up to 3999, beyond one byte, so the low half goes in the first channel
      // and the high half in the second.
      p[0] = static_cast<std::uint8_t>(x & 0xFF), p[1] = static_cast<std::uint8_t>(x >> 8), p[2] = 0, p[3] = 255;
    }
  // The width and height are updated in place along with the pixels; two rows at a scale of 0.4
  // make 0.8, which rounds to one.
  DownscaleForUpload(px, w, h);
  ASSERT_EQ(w, 1600);
  ASSERT_EQ(h, 1);
  for (int x : {0, 1, 799, 1599}) {
    // Output column 1 has its centre at 1.5, and 1.5 / 0.4 = 3.75 picks source column 3. Sampling
    // from the left edge instead would pick column 2.
    const int want = std::min(static_cast<int>((x + 0.5) / 0.4), 3999);
    const std::uint8_t* p = px.data() + x * 4;
    EXPECT_EQ(p[0] | (p[1] << 8), want) << x;
  }
}

TEST(RegionPaint, TheDragLabelGoesBelowAboveOrInside) {
  // The label is 60 by 20 in an 800 by 600 window, centred on the selection with a gap of 8. Below
  // a bottom edge at 590 it would end at 618, so it goes above: 500 - 8 - 20 = 472. When neither
  // place fits, it sits 8 pixels inside the corner. A centred x of -20 is clamped to 0.
  const struct {
    const char* name;
    float rect[4];
    float wantX, wantY;
  } cases[] = {
      {"below", {100, 100, 300, 200}, 170, 208},
      {"above at the bottom edge", {100, 500, 300, 590}, 170, 472},
      {"inside a full window", {0, 0, 800, 600}, 8, 8},
      {"clamped at the left", {0, 100, 20, 200}, 0, 208},
  };
  for (const auto& c : cases) {
    // Both start at a value no case expects, so a coordinate left unwritten fails the test.
    float x = -1, y = -1;
    PlaceDragLabel(c.rect, 60, 20, 800, 600, &x, &y);
    EXPECT_FLOAT_EQ(x, c.wantX) << c.name;
    EXPECT_FLOAT_EQ(y, c.wantY) << c.name;
  }
}

}  // namespace

namespace {

TEST(RegionUpload, SamplingFromTheRowsGivesTheSamePixelsAsCutTurnFlattenReduce) {
  // A picture whose every pixel differs, with partial alpha (premultiplied: colour ≤ alpha).
  const int W = 4101, H = 1203;
  vrellcore::ImageData img;
  // The 12 spare bytes per row expose code that takes width * 4 for the stride: its reads would
  // drift further with each row.
  img.width = W, img.height = H, img.stride = W * 4 + 12;
  img.pixels = vrellcore::AllocatePixels(static_cast<std::uint64_t>(img.stride) * H);
  ASSERT_TRUE(img.pixels);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t* p = img.pixels.get() + static_cast<size_t>(y) * img.stride + x * 4;
      const std::uint8_t a = static_cast<std::uint8_t>(128 + (x * 7 + y * 3) % 128);
      p[0] = static_cast<std::uint8_t>(x % a), p[1] = static_cast<std::uint8_t>(y % a),
      p[2] = static_cast<std::uint8_t>((x ^ y) % a), p[3] = a;
    }
  // The first rectangle is reduced on both sides, from 4097x1195 to 1600x467. The second fits
  // within 1600 and is only turned and flattened. The third is a thin strip whose 9 rows become 8.
  const struct {
    int x0, y0, x1, y1;
  } rects[] = {{3, 5, 4100, 1200}, {10, 20, 900, 700}, {0, 0, 1700, 9}};
  for (const auto& r : rects) {
    for (unsigned o = 1; o <= 8; ++o) {
      std::vector<std::uint8_t> slow;
      ASSERT_TRUE(CopyPixels(img, r.x0, r.y0, r.x1, r.y1, slow));
      int w = r.x1 - r.x0, h = r.y1 - r.y0;
      // The turn comes before the reduction, because nearest neighbour picks its pixels on the
      // turned picture. The quarter turns swap w and h through the references, so the later steps
      // must use the updated values.
      ASSERT_TRUE(BakeOrientation(slow, w, h, static_cast<int>(o)));
      FlattenOnWhite(slow);
      DownscaleForUpload(slow, w, h);
      std::vector<std::uint8_t> fast;
      int fw = 0, fh = 0;
      SampleUploadPixels(img, r.x0, r.y0, r.x1, r.y1, o, fast, fw, fh);
      EXPECT_EQ(fw, w) << "orientation " << o;
      EXPECT_EQ(fh, h) << "orientation " << o;
      // The match is byte for byte with no tolerance, so a change to rounding in either path has
      // to be made in both.
      EXPECT_TRUE(fast == slow) << "orientation " << o << " rect " << r.x0 << "," << r.y0;
    }
  }
}

}  // namespace
