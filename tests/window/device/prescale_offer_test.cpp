// A read-ahead picture pre-scaled away from the UI thread onto the grid the shown picture was
// drawn on: its first draw takes that pre-scale instead of building one, and the frame is the
// frame the draw builds for itself; an offer of other pixels or for another grid is not taken.
#include "platform/gfx/prescale_offer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    const vrellcore::ImageData first = testpic::Waves(1500, 1000, 150), next = testpic::Waves(1500, 1000, 97);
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
  const vrellcore::ImageData first = testpic::Waves(1500, 1000, 150), next = testpic::Waves(1500, 1000, 97);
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
  const vrellcore::ImageData small = testpic::Waves(700, 500, 97);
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
