// A read-ahead picture pre-scaled away from the UI thread onto the grid the shown picture was
// drawn on: its first draw takes that pre-scale instead of building one, and the frame is the
// frame the draw builds for itself; an offer of other pixels or for another grid is not taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gfx/prescale_offer.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/picture_scene.h"
#include "tests/window/device/test_pictures.h"

using render::GfxDevice;
using render::ShownPicture;

using namespace plat::gfx;

namespace {

std::wstring TempPng(const std::string& name) {
  static const std::string dir = testenv::MakeTempDir("prescale-offer");
  return plat::Utf8ToWide(dir + "/" + name);
}

// Smooth waves of a period per picture, so two pictures differ everywhere.
vrellcore::ImageData Waves(uint32_t w, uint32_t h, double period) {
  vrellcore::ImageData img = testpic::Solid(w, h, 0, 0, 0);
  constexpr double kTau = 6.283185307179586;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * x / period)));
      p[1] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * y / (period * 0.7))));
      p[2] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * (x + y) / (period * 1.3))));
    }
  return img;
}

class PrescaleOfferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    fakewin::S().width = 800;
    fakewin::S().height = 700;
    ASSERT_TRUE(gfx.Init(fakewin::Window()));
  }
  // Shows the picture (a new bitmap) and captures the frame.
  testpic::Frame Show(const vrellcore::ImageData& img, int interpolation, const char* name) {
    scene.gfx = &gfx;
    scene.canvasW = 800, scene.canvasH = 700;
    scene.interpolation = interpolation;
    scene.shown = ShownPicture();
    scene.shown.shownImage = img;
    gfx.capturePath = TempPng(name);
    gfx.RenderFrame(&PictureScene::Draw, &scene);
    return testpic::Read(TempPng(name));
  }
  fakewin::Scope fake;
  GfxDevice gfx;
  PictureScene scene;
};

TEST_F(PrescaleOfferTest, TheFirstDrawTakesTheOfferAndShowsTheFrameItWouldBuild) {
  for (const int interpolation : {3, 2, 1}) {
    SCOPED_TRACE(interpolation);
    gfx.context->ClearPrescaleCache();
    const vrellcore::ImageData first = Waves(1500, 1000, 150), next = Waves(1500, 1000, 97);
    ASSERT_TRUE(Show(first, interpolation, "first.png").ok);
    PrescaleGrid grid;
    ASSERT_TRUE(gfx.context->LastPrescaleGrid(scene.shown.shownBitmap, grid));
    EXPECT_EQ(grid.bitmapWidth, 1500u);
    EXPECT_EQ(grid.countU, 800);  // fitted to the canvas's width

    vrellcore::ImageData offered = next;
    offered.prescaled = BuildPrescaleOffer(next.pixels.get(), next.width, next.height, next.stride, grid);
    ASSERT_TRUE(offered.prescaled);
    const uint64_t builds = gfx.context->PrescaleBuilds(), taken = gfx.context->PrescaleOffersTaken();
    const testpic::Frame withOffer = Show(offered, interpolation, "offered.png");
    EXPECT_EQ(gfx.context->PrescaleOffersTaken(), taken + 1);
    EXPECT_EQ(gfx.context->PrescaleBuilds(), builds + 1);  // the count of pre-scales kept

    // The same pixels drawn with nothing offered: the draw builds its own pre-scale.
    gfx.context->ClearPrescaleCache();
    const uint64_t takenBefore = gfx.context->PrescaleOffersTaken();
    const testpic::Frame built = Show(next, interpolation, "built.png");
    EXPECT_EQ(gfx.context->PrescaleOffersTaken(), takenBefore);
    ASSERT_TRUE(withOffer.ok && built.ok);
    EXPECT_TRUE(withOffer.px == built.px);
  }
}

TEST_F(PrescaleOfferTest, OffersOfOtherPixelsOrOtherGridsAreNotTaken) {
  const vrellcore::ImageData first = Waves(1500, 1000, 150), next = Waves(1500, 1000, 97);
  ASSERT_TRUE(Show(first, 3, "first.png").ok);
  PrescaleGrid grid;
  ASSERT_TRUE(gfx.context->LastPrescaleGrid(scene.shown.shownBitmap, grid));
  // Built from the first picture's pixels, carried by the second: the bitmap refuses it.
  vrellcore::ImageData wrongPixels = next;
  wrongPixels.prescaled = BuildPrescaleOffer(first.pixels.get(), first.width, first.height, first.stride, grid);
  // Built for a grid of another window width: the draw does not match it.
  PrescaleGrid other = grid;
  other.stepU *= 1.01;
  vrellcore::ImageData wrongGrid = next;
  wrongGrid.prescaled = BuildPrescaleOffer(next.pixels.get(), next.width, next.height, next.stride, other);
  ASSERT_TRUE(wrongPixels.prescaled && wrongGrid.prescaled);
  // Not of the grid's bitmap size: nothing is built.
  const vrellcore::ImageData small = Waves(700, 500, 97);
  EXPECT_FALSE(BuildPrescaleOffer(small.pixels.get(), small.width, small.height, small.stride, grid));
  for (const vrellcore::ImageData* img : {&wrongPixels, &wrongGrid}) {
    gfx.context->ClearPrescaleCache();
    const uint64_t taken = gfx.context->PrescaleOffersTaken();
    ASSERT_TRUE(Show(*img, 3, "wrong.png").ok);
    EXPECT_EQ(gfx.context->PrescaleOffersTaken(), taken);
  }
  EXPECT_FALSE(scene.shown.shownBitmap->Offer() == wrongPixels.prescaled);
}

}  // namespace
