// The two-page view of the real main window: pairs and steps with the cover rule and the
// smart modes, the right page's adoption rules, painting at the spine and in reading order,
// the open transition and the exact comparison of the right page's path.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/gfx/device_context.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using views::DualView;
using views::QuadView;

namespace {

using namespace cmdid;
using plat::gfx::BitmapPtr;
using plat::gfx::PixelFormat;

class DualViewTest : public testwin::ViewerWindowTest {
 protected:
  DualView& D() { return ctx->dualView; }

  // Pages named p0.jpg, p1.jpg, ... of the given sizes; the first is shown.
  void OpenPages(const std::vector<std::pair<int, int>>& sizes) {
    Resize(1000, 700);
    dir = testenv::MakeTempDir("dual");
    for (size_t i = 0; i < sizes.size(); ++i)
      enginetest::WriteFile(dir, Name(static_cast<int>(i)), enginetest::MakeJpeg(sizes[i].first, sizes[i].second));
    StartEngine();
    OpenFirst();
  }

  void OpenFirst() {
    window::OpenFile(*ctx, Path(0), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(0), 0));
  }

  static std::string Name(int i) { return "p" + std::to_string(i) + ".jpg"; }
  std::wstring Path(int i) { return enginetest::Wide(dir + "/" + Name(i)); }

  void Command(unsigned id) { SendMessageW(hwnd, WM_COMMAND, id, 0); }

  // The right page of the current index is adopted.
  bool RightLoaded() {
    return testwin::Pump([&] { return DualView::RightUpToDate(*ctx); });
  }

  void Go(int index) {
    commands::NavigateTo(*ctx, index);
    ASSERT_TRUE(Shows(Path(index), index));
  }

  // Paints the view into a client-sized target cleared to transparent; alpha of a column
  // in the middle row.
  void PaintView() {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    auto& dc = *ctx->gfx.context;
    target.reset();
    ASSERT_EQ(dc.CreateBitmap({static_cast<uint32_t>(rc.right), static_cast<uint32_t>(rc.bottom)}, nullptr, 0,
                              PixelFormat::Bgra8Premultiplied, {true, false}, nullptr, target),
              S_OK);
    const BitmapPtr saved = dc.GetTarget();
    dc.SetTarget(target);
    dc.BeginDraw();
    dc.Clear({0, 0, 0, 0});
    if (ctx->quadView.active)
      QuadView::Paint(*ctx, &dc);
    else
      DualView::Paint(*ctx, &dc, 0);
    EXPECT_EQ(dc.EndDraw(), S_OK);
    dc.SetTarget(saved);
  }
  int AlphaAt(int x, int y = -1) {
    const uint8_t* data = nullptr;
    uint32_t pitch = 0;
    if (!target || !target->Map(data, pitch)) return -1;
    const uint32_t row = y < 0 ? target->Height() / 2 : static_cast<uint32_t>(y);
    return data[pitch * row + static_cast<uint32_t>(x) * 4 + 3];
  }

  std::string dir;
  BitmapPtr target;
};

TEST_F(DualViewTest, CoverRuleSpreadsAndBackSteps) {
  ctx->settings.values.DualCoverAlone = true;
  OpenPages({{30, 40}, {30, 40}, {30, 40}, {30, 40}, {30, 40}, {30, 40}});
  {
    LogCapture log;
    Command(kDualView);
    EXPECT_TRUE(log.Has("dual on mode=0 rtl=0 coverAlone=1"));
  }
  ASSERT_TRUE(D().active);
  // The cover stands alone: one step forward.
  EXPECT_FALSE(DualView::PairInfo(*ctx).paired);
  EXPECT_TRUE(DualView::PairInfo(*ctx).cover);
  EXPECT_EQ(DualView::StepCount(*ctx, +1), 1);
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Shows(Path(1), 1));
  ASSERT_TRUE(RightLoaded());
  EXPECT_EQ(D().rightIndex, 2);
  EXPECT_TRUE(DualView::PairInfo(*ctx).paired);
  // (1, 2) -> (3, 4); back from 3 moves two, from 2 one.
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Shows(Path(3), 3));
  EXPECT_EQ(DualView::StepCount(*ctx, -1), 2);
  Go(2);
  EXPECT_EQ(DualView::StepCount(*ctx, -1), 1);
  Go(1);
  EXPECT_EQ(DualView::StepCount(*ctx, -1), 1);
  // Without the cover rule, back from 2 shows (0, 1).
  ctx->settings.values.DualCoverAlone = false;
  Go(2);
  EXPECT_EQ(DualView::StepCount(*ctx, -1), 2);
  // The last entry stands alone.
  Go(5);
  EXPECT_FALSE(DualView::PairInfo(*ctx).hasRight);
  EXPECT_EQ(DualView::StepCount(*ctx, +1), 1);
  // The same mode again turns the view off and lets the right page go.
  LogCapture log;
  Command(kDualView);
  EXPECT_FALSE(D().active);
  EXPECT_EQ(D().rightIndex, -1);
  EXPECT_TRUE(log.Has("[mode] dual off"));
}

TEST_F(DualViewTest, SmartModesKeepLandscapePagesAlone) {
  ctx->settings.values.DualSmartCoverAlone = false;
  OpenPages({{30, 40}, {40, 40}, {80, 40}, {30, 40}});
  Command(kDualSmartRtl);
  ASSERT_EQ(D().mode, 1u);
  ASSERT_TRUE(RightLoaded());
  // A square page is portrait.
  EXPECT_FALSE(DualView::IsLandscape(D().rightPage));
  EXPECT_TRUE(DualView::PairInfo(*ctx).paired);
  // At 1 the next page's known landscape size demotes the step before it is loaded.
  Go(1);
  DualView::ReleaseRightPage(*ctx);
  {
    LogCapture log;
    EXPECT_EQ(DualView::StepCount(*ctx, +1), 1);
    EXPECT_TRUE(log.Has("dual fwd-step demote idx=2 right 80x40"));
  }
  DualView::EnsureRightPage(*ctx);
  ASSERT_TRUE(RightLoaded());
  EXPECT_TRUE(DualView::PairInfo(*ctx).landscapeRight);
  EXPECT_FALSE(DualView::PairInfo(*ctx).paired);
  // A landscape current page stands alone; in mode 0 it pairs.
  Go(2);
  EXPECT_TRUE(DualView::PairInfo(*ctx).landscapeCurrent);
  EXPECT_FALSE(DualView::PairInfo(*ctx).paired);
  Command(kDualView);  // another mode while on switches without turning off
  EXPECT_TRUE(D().active);
  EXPECT_EQ(D().mode, 0u);
  EXPECT_TRUE(DualView::PairInfo(*ctx).paired);
}

TEST_F(DualViewTest, OnlyTheNextEntryOfThisListIsAdopted) {
  OpenPages({{30, 40}, {31, 40}, {32, 40}, {33, 40}});
  Command(kDualView);
  ASSERT_TRUE(RightLoaded());
  const int adoptions = D().adoptions;
  const vrellcore::ImageData other = enginetest::Picture(20, 30, 20, 30);
  const uint32_t gen = ctx->engine->openGeneration.load();
  // Another index, then another generation: both ignored.
  for (auto [index, g] : {std::pair<int, uint32_t>{3, gen}, {1, gen + 7}}) {
    ctx->engine->PublishRightPage(other, index, g);
    window::DrainEngineEvents(*ctx);
    EXPECT_EQ(D().adoptions, adoptions);
    EXPECT_EQ(D().rightIndex, 1);
    EXPECT_EQ(D().rightPage.width, 31u);
  }
  // An undecodable right page is adopted as empty: the spread shows the left page alone.
  ctx->engine->PublishRightPage(vrellcore::ImageData(), 1, gen);
  D().rightGeneration = D().listGeneration + 1;  // stale: adopted as new
  window::DrainEngineEvents(*ctx);
  EXPECT_EQ(D().adoptions, adoptions + 1);
  EXPECT_FALSE(DualView::RightUpToDate(*ctx));
  EXPECT_TRUE(DualView::PairInfo(*ctx).paired);
  PaintView();
  EXPECT_GT(AlphaAt(400), 0);  // the left half holds the left page
  EXPECT_EQ(AlphaAt(700), 0);  // the right half stays empty
}

TEST_F(DualViewTest, PagesMeetAtTheSpineAndFollowTheReadingDirection) {
  ctx->settings.values.DualGap = 80;  // behaves as 50
  ctx->settings.values.DualSmartCoverAlone = false;
  OpenPages({{200, 400}, {100, 400}});
  // Area 1000 x (700 - title band); half 500, slots 475 wide; the current page is drawn
  // 1.653 x (330 px wide), the next one 165 px wide.
  struct Row {
    unsigned command;
    int filled[2], empty[3];
  } rows[] = {
      {kDualSmartLtr, {150, 600}, {140, 500, 700}},  // left to right, at the spine: [145,475] [525,690]
      {kDualSmartRtl, {320, 800}, {300, 500, 860}},  // right to left: next [310,475], current [525,856]
      {kDualView, {230, 780}, {470, 530, 20}},       // plain: centred in the halves
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    Command(row.command);
    ASSERT_TRUE(RightLoaded());
    if (row.command == kDualView) ctx->settings.values.DualReadingDirection = false;
    PaintView();
    for (int x : row.filled) EXPECT_GT(AlphaAt(x), 0) << x;
    for (int x : row.empty) EXPECT_EQ(AlphaAt(x), 0) << x;
  }
}

TEST_F(DualViewTest, DigitKeysChooseTheModesAndShiftDTheCoverRule) {
  OpenPages({{30, 40}, {31, 40}, {32, 40}});
  struct Row {
    int key, mods;
    bool active;
    uint32_t mode;
  } rows[] = {{'4', 0, true, 0}, {'3', 0, true, 1}, {'2', 0, true, 2}, {'2', 0, false, 2}};
  for (const Row& r : rows) {
    testenv::SendToolkitKey(hwnd, r.key, r.mods, r.key);
    testwin::Pump([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(D().active, r.active) << char(r.key);
    EXPECT_EQ(D().mode, r.mode) << char(r.key);
  }
  const bool cover = ctx->settings.values.DualCoverAlone;
  testenv::SendToolkitKey(hwnd, 'D', testenv::kShift, 'D');
  testwin::Pump([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_NE(ctx->settings.values.DualCoverAlone, cover);
}

TEST_F(DualViewTest, IntegerSnapWithinHalfAPixel) {
  EXPECT_EQ(DualView::IntegerScaleSnap(2.0004f, 1000, 500, 0), 2.0f);
  EXPECT_EQ(DualView::IntegerScaleSnap(2.0004f, 500, 1000, 90), 2.0f);
  EXPECT_EQ(DualView::IntegerScaleSnap(1.98f, 1000, 500, 0), 0.0f);
  EXPECT_EQ(DualView::IntegerScaleSnap(0.9996f, 1000, 500, 0), 1.0f);
  EXPECT_EQ(DualView::IntegerScaleSnap(0.4f, 1000, 500, 0), 0.0f);
  EXPECT_EQ(DualView::IntegerScaleSnap(2.0f, 1000, 500, 45), 0.0f);
}

TEST_F(DualViewTest, TheSpreadStaysWhileANewListOpens) {
  OpenPages({{30, 40}, {31, 40}, {32, 40}});
  Command(kDualView);
  ASSERT_TRUE(RightLoaded());
  window::Render(*ctx);
  ASSERT_TRUE(D().pairShown);
  LogCapture log;
  window::OpenFile(*ctx, enginetest::Wide(dir), window::OpenIntent::User);
  EXPECT_TRUE(DualView::ListOpening(*ctx));
  window::Render(*ctx);
  window::Render(*ctx);
  ASSERT_TRUE(testwin::Pump([&] { return !DualView::ListOpening(*ctx) && ctx->nav.currentIndex >= 0; }));
  EXPECT_EQ(log.Count("dual open-transition keep paired=1 right=1"), 1u) << log.Text();
  EXPECT_TRUE(log.Has("held=1"));
}

// A right page noted across an open is kept only for the very same path: a file whose name
// differs only in case is another page.
TEST_F(DualViewTest, ReopeningKeepsTheRightPageOnlyForTheSamePath) {
  OpenPages({{30, 40}, {31, 40}});
  Command(kDualView);
  ASSERT_TRUE(RightLoaded());
  {
    LogCapture log;
    OpenFirst();
    ASSERT_TRUE(RightLoaded());
    EXPECT_TRUE(log.Has("dual right adopted idx=1 (same file)")) << log.Text();
  }
  // p1.jpg becomes p1.JPG with other content.
  std::filesystem::remove(dir + "/" + Name(1));
  enginetest::WriteFile(dir, "p1.JPG", enginetest::MakeJpeg(37, 40));
  LogCapture log;
  OpenFirst();
  ASSERT_TRUE(testwin::Pump([&] { return DualView::RightUpToDate(*ctx) && D().rightPage.width == 37u; }));
  EXPECT_FALSE(log.Has("dual right adopted")) << log.Text();
}

// The four-page view: side pages one request at a time, a bad page marks its slot once,
// pages are never enlarged, and a step moves four entries.
TEST_F(DualViewTest, FourPageSheet) {
  Resize(1000, 700);
  dir = testenv::MakeTempDir("quad");
  for (int i = 0; i < 7; ++i)
    enginetest::WriteFile(dir, Name(i), i == 2 ? enginetest::Bytes{0xFF, 0xD8, 0x00, 0x01} : enginetest::MakeJpeg(30, 40));
  StartEngine();
  OpenFirst();
  ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 7; }));
  QuadView& q = ctx->quadView;
  q.active = true;
  LogCapture log;
  QuadView::RequestNextAuxPage(*ctx);
  ASSERT_TRUE(testwin::Pump([&] { return q.auxIndex[0] == 1 && q.auxFailed[1] && q.auxIndex[2] == 3; }));
  EXPECT_EQ(log.Count("quad aux fail idx=2 slot=1"), 1u);
  // Cells 500 x (700 - title band) / 2 with 2 px margins: the 30 x 40 pages keep their size,
  // centred; slot 1 (bottom left) stays empty.
  PaintView();
  const float t = ctx->dpi * 58.0f / 144.0f;
  const float cellH = (700 - t) / 2;
  const int cy0 = static_cast<int>(t + 2 + (cellH - 4) / 2), cy1 = static_cast<int>(t + cellH + 2 + (cellH - 4) / 2);
  EXPECT_GT(AlphaAt(250, cy0), 0);
  EXPECT_EQ(AlphaAt(250 - 20, cy0), 0);  // not enlarged: 15 px either side of the centre
  EXPECT_GT(AlphaAt(750, cy0), 0);
  EXPECT_EQ(AlphaAt(250, cy1), 0);
  EXPECT_GT(AlphaAt(750, cy1), 0);
  // Stepping moves four entries; the new sheet has fewer than three side pages.
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Shows(Path(4), 4));
  ASSERT_TRUE(testwin::Pump([&] { return q.auxIndex[0] == 5 && q.auxIndex[1] == 6; }));
  EXPECT_EQ(q.auxIndex[2], -1);
  EXPECT_FALSE(q.auxFailed[1]);
}

}  // namespace
