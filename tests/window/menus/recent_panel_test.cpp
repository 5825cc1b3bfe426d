// The recent-files panel through the real main window: rows from the recent list, folder rows
// from the detached probe (WM_APP+36, a stale generation dropped), the rows of the last paint as
// hit targets, and rows that do not fit not drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/views/views.h"
#include "viewer/window/frame_flow.h"

namespace {

using enginetest::Wide;

class RecentPanelTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    ctx->dpi = 96;
    recentdb::Open();
    recentdb::Clear();
    ctx->settings.values.RecentFilesEnabled = true;
    ctx->settings.values.ShowRecentPanel = true;
  }
  void TearDown() override {
    recentdb::Clear();
    testwin::ViewerWindowTest::TearDown();
  }
  RecentPanel& panel() { return ctx->recentPanel; }
};

TEST_F(RecentPanelTest, RowsComeFromTheListAndFoldersFromTheProbe) {
  const std::string dir = testenv::MakeTempDir("recentpanel");
  enginetest::WriteFile(dir, "shot.jpg", enginetest::MakeJpeg(8, 8));
  recentdb::Touch(Wide(dir + "/gone.jpg"));  // vanished
  recentdb::Touch(Wide(dir + "/shot.jpg"));
  recentdb::Touch(Wide(dir));  // newest: the folder itself
  appwindow::Render(*ctx);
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
  appwindow::Render(*ctx);
  EXPECT_EQ(panel().RemoveButtonAt(static_cast<int>(panel().rowRects[0].right) - 5,
                                   static_cast<int>(panel().rowRects[0].top) + 5),
            0);
}

TEST_F(RecentPanelTest, NamesFolderTextsAndTenRowsAtMost) {
  for (int i = 0; i < 25; ++i) recentdb::Touch(L"/no/such/place/file" + std::to_wstring(i) + L".jpg");
  recentdb::Touch(L"C:\\Photos");
  recentdb::Touch(L"plain");
  panel().Refresh(nullptr);
  ASSERT_EQ(panel().rows.size(), 10u);
  recentdb::Clear();
  recentdb::Touch(L"C:\\Photos");
  recentdb::Touch(L"plain");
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
  for (int i = 0; i < 10; ++i) recentdb::Touch(L"/no/such/place/file" + std::to_wstring(i) + L".jpg");
  panel().Refresh(nullptr);
  panel().shownLastFrame = true;  // keep these rows
  SetWindowPos(hwnd, nullptr, 0, 0, 800, 240, SWP_NOMOVE | SWP_NOZORDER);
  testwin::Pump([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.bottom == 240;
  });
  appwindow::Render(*ctx);
  int drawn = 0;
  for (const auto& r : panel().rowRects) drawn += r.right > r.left ? 1 : 0;
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 10);
  // The bar lifted by a strip below it leaves no room for one row. A pressed element keeps
  // the lift while the strip's frame step would let it go.
  ctx->controlBar.bottomInset = 100;
  ctx->controlBar.pressedElement = 0;
  appwindow::Render(*ctx);
  ctx->controlBar.pressedElement = -1;
  ctx->controlBar.bottomInset = 0;
  EXPECT_FLOAT_EQ(panel().panelRect.right, 0.0f) << "not one row fits: no panel";
}

}  // namespace
