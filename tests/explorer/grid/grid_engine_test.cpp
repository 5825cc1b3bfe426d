// The explorer grid over the real engine and file list of the main window: thumbnails of the
// visible cells only, each uploaded once per file and device generation, fitted into their
// squares; the dimension band's text; a list replaced under it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/render/gfx_device.h"

namespace {

using testwin::Pump;

class GridEngineTest : public testwin::ViewerWindowTest {};

TEST_F(GridEngineTest, VisibleThumbnailsUploadOncePerDeviceGeneration) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("grid-engine", 40);
  OpenAndSettle(dir, 1);
  ASSERT_EQ(ctx->fileList.Count(), 40u);
  explorer::ListModel model;
  model.list = &ctx->fileList;
  model.Rebuild();
  auto grid = std::make_unique<explorer::ExpGridView>();
  grid->Create(hwnd, 96, &model, ctx->engine.get());
  ASSERT_NE(grid->window, nullptr);
  SetWindowPos(grid->window, nullptr, 0, 0, 544, 800, SWP_NOZORDER | SWP_NOACTIVATE);
  explorer::GridLayout l;
  grid->ComputeLayout(l);
  int first = 0, last = -1;
  grid->VisibleRange(l, first, last);
  ASSERT_EQ(first, 0);
  ASSERT_EQ(last, 17);  // 3 columns, 4 rows partly shown plus one
  ASSERT_TRUE(Pump([&] {
    grid->RequestVisibleThumbnails(l);
    return grid->CountVisibleReady() == 18u;
  }));
  // Only the visible range asked for thumbnails.
  EXPECT_GE(grid->thumbRequests, 18);
  EXPECT_EQ(grid->thumbRequests % 18, 0);
  EXPECT_EQ(grid->BandText(0, ctx->fileList.PathAt(0)), L"41 x 30  JPG");
  EXPECT_EQ(grid->VisibleCellRects().size(), 8u);
  const auto paint = [&] { RedrawWindow(grid->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
  paint();
  EXPECT_EQ(grid->thumbUploads, 18);
  EXPECT_EQ(grid->thumbBitmaps.size(), 18u);
  paint();
  EXPECT_EQ(grid->thumbUploads, 18);
  // A new device generation uploads every visible thumbnail again, once.
  grid->gfx->deviceGeneration += 1;
  paint();
  EXPECT_EQ(grid->thumbUploads, 36);
  paint();
  EXPECT_EQ(grid->thumbUploads, 36);
  // A frame shows the thumbnail fitted into 154 px: the square's middle is picture, not cell.
  const std::string frame = testenv::MakeTempDir("grid-engine-frame") + "/f.png";
  grid->gfx->capturePath = enginetest::Wide(frame);
  paint();
  ASSERT_TRUE(Pump([&] { return !testenv::ReadPng(frame).IsNull(); }));
  const testenv::PngImage image = testenv::ReadPng(frame);
  const plat::gfx::RectF sq = grid->CellSquare(l, 0);
  const auto cell = [&](int x, int y) {
    const std::uint32_t p = image.Pixel(static_cast<int>(sq.left) + x, static_cast<int>(sq.top) + y);
    return std::abs(testenv::Red(p) - 0xF4) <= 2 && std::abs(testenv::Green(p) - 0xF4) <= 2 &&
           std::abs(testenv::Blue(p) - 0xF6) <= 2;
  };
  // 41 x 30 enlarged to 154 x 112.7: 3 px of cell left and right, 23.6 px above and below.
  EXPECT_FALSE(cell(80, 60));
  EXPECT_TRUE(cell(1, 60));
  EXPECT_FALSE(cell(5, 60));
  EXPECT_TRUE(cell(80, 21));
  EXPECT_FALSE(cell(80, 27));
  EXPECT_TRUE(cell(158, 60));
  // The 16 px band at the square's foot: white at 72 % over the cell, its text grey.
  const std::uint32_t band = image.Pixel(static_cast<int>(sq.left) + 4, static_cast<int>(sq.top) + 150);
  EXPECT_NEAR(testenv::Red(band), 252, 2);
  EXPECT_NEAR(testenv::Blue(band), 252, 2);
  int ink = 0;
  for (int y = 145; y < 159; ++y)
    for (int x = 20; x < 140; ++x)
      ink += testenv::Red(image.Pixel(static_cast<int>(sq.left) + x, static_cast<int>(sq.top) + y)) < 180;
  EXPECT_GT(ink, 10);
  // The list replaced: the bitmaps go with it.
  grid->ResetForList(false);
  EXPECT_TRUE(grid->thumbBitmaps.empty());
  grid->Destroy();
}

}  // namespace
