// The recent-files panel through the real main window: rows from the recent list, folder rows
// from the detached probe (WM_APP+36, a stale generation dropped), the rows of the last paint as
// hit targets, rows that do not fit not drawn, and in the captured frame long names and folders
// cut by character with an ellipsis inside their boxes and the outline rounded like the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/recent_panel.h"
#include "viewer/window/frame_flow.h"

using views::RecentPanel;
using views::RecentPanelRow;

namespace {

using enginetest::Wide;

class RecentPanelTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    ctx->dpi = 96;
    foundation::recentdb::Open();
    foundation::recentdb::Clear();
    ctx->settings.values.RecentFilesEnabled = true;
    ctx->settings.values.ShowRecentPanel = true;
  }
  void TearDown() override {
    foundation::recentdb::Clear();
    testwin::ViewerWindowTest::TearDown();
  }
  RecentPanel& panel() { return ctx->recentPanel; }
  // The next frame as the window presents it, read back from its PNG.
  testenv::PngImage Capture() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
    return testenv::ReadPng(frame);
  }
  // Pixels of text (light grey and brighter) in the columns x0..x1 and rows y0..y1, inclusive.
  static int Inked(const testenv::PngImage& image, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x)
        if (testenv::Green(image.Pixel(x, y)) > 100) ++n;
    return n;
  }
  // Rows y0..y1 inked in the columns x0..x1: the last inked row minus the first, plus one.
  static int InkHeight(const testenv::PngImage& image, int x0, int x1, int y0, int y1) {
    int first = -1, last = -1;
    for (int y = y0; y <= y1; ++y)
      if (Inked(image, x0, x1, y, y) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    return first < 0 ? 0 : last - first + 1;
  }
};

TEST_F(RecentPanelTest, RowsComeFromTheListAndFoldersFromTheProbe) {
  const std::string dir = testenv::MakeTempDir("recentpanel");
  enginetest::WriteFile(dir, "shot.jpg", enginetest::MakeJpeg(8, 8));
  foundation::recentdb::Touch(Wide(dir + "/gone.jpg"));  // vanished
  foundation::recentdb::Touch(Wide(dir + "/shot.jpg"));
  foundation::recentdb::Touch(Wide(dir));  // newest: the folder itself
  window::Render(*ctx);
  ASSERT_EQ(panel().rows.size(), 3u);
  size_t folder = 9, shot = 9, gone = 9;
  for (size_t i = 0; i < 3; ++i) {
    if (panel().rows[i].path == Wide(dir)) folder = i;
    if (panel().rows[i].name == L"shot.jpg") shot = i;
    if (panel().rows[i].name == L"gone.jpg") gone = i;
  }
  ASSERT_TRUE(folder < 3 && shot < 3 && gone < 3);
  EXPECT_EQ(panel().rows[shot].folderText, Wide(dir));
  const int gen = panel().generation;
  ASSERT_TRUE(testwin::Pump([&] { return panel().IsFolder(folder); }));
  EXPECT_FALSE(panel().IsFolder(shot));
  EXPECT_FALSE(panel().IsFolder(gone)) << "a missing path counts as a file";
  // A stale answer (older generation) is dropped.
  std::vector<std::uint8_t> inverted(3, 1);
  inverted[folder] = 0;
  PostMessageW(hwnd, WM_APP + 36, static_cast<WPARAM>(gen - 1),
               reinterpret_cast<LPARAM>(new std::vector<std::uint8_t>(inverted)));
  testwin::Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(panel().IsFolder(folder));
  EXPECT_FALSE(panel().IsFolder(shot));
  // Painted rows are the hit targets.
  ASSERT_GT(panel().panelRect.right, panel().panelRect.left);
  const plat::gfx::RectF r0 = panel().rowRects[0];
  EXPECT_EQ(panel().RowAt(static_cast<int>((r0.left + r0.right) / 2), static_cast<int>((r0.top + r0.bottom) / 2)), 0);
  EXPECT_FLOAT_EQ(r0.bottom - r0.top, 24.0f);
  EXPECT_EQ(panel().RemoveButtonAt(static_cast<int>(r0.right) - 5, static_cast<int>(r0.top) + 5), -1)
      << "only the hovered row has its remove button";
  panel().hoveredRow = 0;
  window::Render(*ctx);
  EXPECT_EQ(panel().RemoveButtonAt(static_cast<int>(panel().rowRects[0].right) - 5,
                                   static_cast<int>(panel().rowRects[0].top) + 5),
            0);
}

TEST_F(RecentPanelTest, NamesFolderTextsAndTenRowsAtMost) {
  for (int i = 0; i < 25; ++i) foundation::recentdb::Touch(L"/no/such/place/file" + std::to_wstring(i) + L".jpg");
  foundation::recentdb::Touch(L"C:\\Photos");
  foundation::recentdb::Touch(L"plain");
  panel().Refresh(nullptr);
  ASSERT_EQ(panel().rows.size(), 10u);
  foundation::recentdb::Clear();
  foundation::recentdb::Touch(L"C:\\Photos");
  foundation::recentdb::Touch(L"plain");
  panel().Refresh(nullptr);
  ASSERT_EQ(panel().rows.size(), 2u);
  for (const RecentPanelRow& row : panel().rows) {
    if (row.path == L"plain") {
      EXPECT_EQ(row.name, L"plain");
      EXPECT_EQ(row.folderText, L"");
    } else {
      EXPECT_EQ(row.name, L"Photos");
      EXPECT_EQ(row.folderText, L"C:\\");
    }
  }
  const int gen = panel().generation;
  panel().Refresh(nullptr);
  EXPECT_EQ(panel().generation, gen + 1);
}

TEST_F(RecentPanelTest, RowsThatDoNotFitAreNotDrawn) {
  for (int i = 0; i < 10; ++i) foundation::recentdb::Touch(L"/no/such/place/file" + std::to_wstring(i) + L".jpg");
  panel().Refresh(nullptr);
  panel().shownLastFrame = true;  // keep these rows
  SetWindowPos(hwnd, nullptr, 0, 0, 800, 240, SWP_NOMOVE | SWP_NOZORDER);
  testwin::Pump([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.bottom == 240;
  });
  window::Render(*ctx);
  int drawn = 0;
  for (const auto& r : panel().rowRects) drawn += r.right > r.left ? 1 : 0;
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 10);
  // The bar lifted by a strip below it leaves no room for one row. A pressed element keeps
  // the lift while the strip's frame step would let it go.
  ctx->controlBar.bottomInset = 100;
  ctx->controlBar.pressedElement = 0;
  window::Render(*ctx);
  ctx->controlBar.pressedElement = -1;
  ctx->controlBar.bottomInset = 0;
  EXPECT_FLOAT_EQ(panel().panelRect.right, 0.0f) << "not one row fits: no panel";
}

TEST_F(RecentPanelTest, LongNamesAndFoldersEndInAnEllipsisInsideTheirBoxes) {
  ctx->settings.values.CanvasColor = 0x000000;  // black: any light pixel is the panel's
  ctx->settings.values.ShowWelcomeMsg = false;
  const std::wstring longName = L"/p/" + std::wstring(200, L'W') + L".jpg";
  std::wstring longFolder;
  for (int i = 0; i < 40; ++i) longFolder += L"/folder" + std::to_wstring(i);
  foundation::recentdb::Touch(longFolder + L"/x.jpg");
  foundation::recentdb::Touch(longName);
  Resize(1200, 800);
  panel().Refresh(nullptr);
  const testenv::PngImage image = Capture();
  ASSERT_FALSE(image.IsNull());
  ASSERT_EQ(panel().rows.size(), 2u);
  const size_t nameRow = panel().rows[0].path == longName ? 0 : 1;
  ASSERT_EQ(panel().rows[nameRow].path, longName);
  const plat::gfx::RectF p = panel().panelRect;
  ASSERT_GT(p.right, p.left);
  const int left = static_cast<int>(p.left), right = static_cast<int>(p.right);
  const float x0 = p.left + 6, x1 = p.right - 6;
  const int split = static_cast<int>(x0 + 0.55f * (x1 - x0));
  for (size_t row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const plat::gfx::RectF r = panel().rowRects[row];
    const int top = static_cast<int>(r.top) + 1, bottom = static_cast<int>(r.bottom) - 2;
    // Nothing of either text outside the panel.
    EXPECT_EQ(Inked(image, right + 1, image.width - 1, top, bottom), 0) << "past the panel's right edge";
    EXPECT_EQ(Inked(image, 0, left - 1, top, bottom), 0) << "past the panel's left edge";
    if (row == nameRow) {
      // The name stops at the split; the short folder "/p" sits at the far right.
      EXPECT_EQ(Inked(image, split + 1, split + 60, top, bottom), 0) << "the name runs past its box";
      EXPECT_GT(Inked(image, split - 24, split, top, bottom), 0) << "the name fills its box";
      // Its last inked columns are the ellipsis: three dots on the baseline, where a W
      // stands the whole height of the letters.
      int end = split;
      while (end > left && Inked(image, end, end, top, bottom) == 0) --end;
      EXPECT_LE(InkHeight(image, end - 5, end, top, bottom), 3) << "ends in an ellipsis";
      EXPECT_GE(InkHeight(image, end - 40, end - 25, top, bottom), 7) << "the letters before it";
    } else {
      // The short name "x.jpg" leaves the left of the split dark; the trailing folder text is
      // cut to its box instead of running left over the name.
      EXPECT_EQ(Inked(image, split - 60, split - 1, top, bottom), 0) << "the folder text runs past its box";
      EXPECT_GT(Inked(image, split, split + 24, top, bottom), 0) << "the folder text fills its box";
    }
  }
}

TEST_F(RecentPanelTest, TheOutlineIsRoundedLikeTheCard) {
  ctx->settings.values.CanvasColor = 0x000000;
  ctx->settings.values.ShowWelcomeMsg = false;
  foundation::recentdb::Touch(L"/no/such/place/file.jpg");
  Resize(1200, 800);
  panel().Refresh(nullptr);
  const testenv::PngImage image = Capture();
  ASSERT_FALSE(image.IsNull());
  const plat::gfx::RectF p = panel().panelRect;
  ASSERT_GT(p.right, p.left);
  // Every corner of the box lies outside an 8 DIP rounding: canvas black, outline and fill
  // alike; the middle of each edge carries the outline over the card.
  const int xs[2] = {static_cast<int>(p.left), static_cast<int>(p.right) - 1};
  const int ys[2] = {static_cast<int>(p.top), static_cast<int>(p.bottom) - 1};
  for (int x : xs)
    for (int y : ys) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      int brightest = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) brightest = std::max(brightest, testenv::Green(image.Pixel(x + dx, y + dy)));
      EXPECT_LE(brightest, 3);
    }
  const int midX = static_cast<int>((p.left + p.right) / 2), midY = static_cast<int>((p.top + p.bottom) / 2);
  EXPECT_GE(testenv::Green(image.Pixel(midX, ys[0])), 15);
  EXPECT_GE(testenv::Green(image.Pixel(xs[0], midY)), 15);
}

}  // namespace
