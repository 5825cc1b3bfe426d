// The pane in the real frame over a real folder: the start folder listed and followed, its
// tiles and first thumbnail, a click shown in the viewer, Enter into the image, the way back
// with the viewer's entry selected, a subfolder and the up tile's came-from selection; the
// start folder listed before the frame is built and taken by the pane, or dropped when the
// pane goes elsewhere first or the viewer opened something else meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/gfx/swap_chain_state.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/window_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/gfx_device.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using foundation::Lang;
using render::GfxDevice;
using views::UiState;

namespace {

class PaneFollowFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("live");
    for (int i = 1; i <= 5; ++i)
      enginetest::WriteFile(dir_, "p" + std::to_string(i) + ".jpg", enginetest::MakeJpeg(800, 600));
    mkdir((dir_ + "/sub").c_str(), 0755);
    enginetest::WriteFile(dir_ + "/sub", "s1.jpg", enginetest::MakeJpeg(64, 48));
    std::ofstream(dir_ + "/c.zip", std::ios::binary) << std::string("PK\x05\x06", 4) + std::string(18, '\0');
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", W(dir_));
    StartEngine();
  }
  void TearDown() override {
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder", L"ModeGuideDone"})
      panetest::ClearExplorerValue(v);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"UiMode");
      RegCloseKey(key);
    }
    explorer::Pane() = explorer::PaneState{};
    ViewerWindowTest::TearDown();
  }
  static std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
  // The start folder's listing begins, `between` happens, then the frame attaches in the list
  // state: the listing is dropped for `why` and the pane ends at `shown` with `rows` files.
  void ExpectEarlyListingDropped(const char* why, const std::function<void()>& between, const std::string& shown,
                                 int rows) {
    explorer::PaneState& p = explorer::Pane();
    LogCapture log;
    ASSERT_TRUE(explorer::BeginEarlyListing(*ctx));
    EXPECT_EQ(p.earlyFolder, W(dir_));
    between();
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    EXPECT_TRUE(log.Has(std::string("list early-enum dropped why=") + why + " folder=" + dir_ + " to=" + shown))
        << log.Text();
    EXPECT_FALSE(log.Has("early-enum taken")) << log.Text();
    EXPECT_TRUE(p.earlyFolder.empty());
    ASSERT_TRUE(testwin::Pump([&] {
      return p.created && !p.loading && p.loc == W(shown) && p.model.RowCount() == rows;
    })) << "loc=" << plat::WideToUtf8(p.loc) << " rows=" << p.model.RowCount() << "\n" << log.Text();
    // The early folder's rows are gone from the viewer's list too.
    EXPECT_EQ(ctx->fileList.Count(), static_cast<size_t>(rows));
    EXPECT_EQ(p.history.size(), 1u);
  }
  std::string dir_;
};

}  // namespace

TEST_F(PaneFollowFrame, TheStartFolderIsListedFollowedShownAndOpened) {
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  {
    LogCapture log;
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    ASSERT_TRUE(testwin::Pump([&] {
      return p.created && !p.loading && p.model.RowCount() == 5 && p.tilesToken == 0 && p.tiles.size() == 2 &&
             p.firstThumbLogged;
    }));
    // The viewer's entry becomes the selection a moment after the list arrived, and the
    // preview shows it.
    ASSERT_TRUE(testwin::Pump([&] {
      return ctx->nav.currentIndex == 0 && grid.selection.count(0) == 1 && p.previewIdx == 0 &&
             explorer::Preview().image.IsValid();
    }));
    EXPECT_TRUE(log.Has("list start " + dir_ + "\n")) << log.Text();
    EXPECT_TRUE(log.Has("list navigate " + dir_ + " source=folder hist=0/1")) << log.Text();
    EXPECT_EQ(log.Count("list enum-done count=5 bytes="), 1u) << log.Text();
    EXPECT_TRUE(log.Has("list tiles n=2 folders=1 archives=1")) << log.Text();
    EXPECT_EQ(log.Count("list first-thumb ms="), 1u);
  }
  EXPECT_EQ(p.loc, W(dir_));
  EXPECT_EQ(p.history.size(), 1u);
  EXPECT_TRUE(grid.hasUpTile);
  EXPECT_EQ(grid.tiles.size(), 2u);
  EXPECT_EQ(p.folderTiles, 1);
  EXPECT_EQ(p.archiveTiles, 1);
  EXPECT_EQ(explorer::Preview().caption.rfind(L"p1.jpg  \u00B7  800 x 600  \u00B7  ", 0), 0u)
      << plat::WideToUtf8(explorer::Preview().caption);

  // A click on p2 shows it in the viewer.
  {
    LogCapture log;
    grid.SelectOnly(1);
    explorer::OnViewSelectionChanged(*ctx);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->nav.currentIndex == 1; }));
    EXPECT_TRUE(log.Has("list select idx=1 nav=0")) << log.Text();
  }
  EXPECT_EQ(p.previewIdx, 1);
  // The viewer's publish of p2 hands its full decode to the preview.
  ASSERT_TRUE(testwin::Pump([&] { return explorer::Preview().full && explorer::Preview().image.width == 800; }));
  // The status names the entry, the files with their bytes and the one selected image's size.
  ASSERT_TRUE(testwin::Pump([&] {
    explorer::ListStatus s;
    explorer::ComposeListStatus(*ctx, s);
    return s.selectionText.find(L" \u00B7 800\u00D7600") != std::wstring::npos;
  }));
  {
    explorer::ListStatus s;
    explorer::ComposeListStatus(*ctx, s);
    EXPECT_EQ(s.itemText, L"p2.jpg  [2/5]");
    EXPECT_EQ(s.filesText.rfind(std::wstring(Lang("Explorer.StatusPhotos")) + L" 5", 0), 0u);
  }

  // Right three times, 40 ms apart: the show timer takes the newest entry; no show per step.
  {
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
      SendMessageW(grid.window, WM_KEYDOWN, VK_RIGHT, 0);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
      testwin::Pump([&] { return std::chrono::steady_clock::now() >= until; });
    }
    ASSERT_TRUE(testwin::Pump([&] { return ctx->nav.currentIndex == 4 && !p.throttle; }));
    EXPECT_LE(log.Count("list select idx="), 3u) << log.Text();
    EXPECT_GE(log.Count("list select idx="), 1u) << log.Text();
  }

  // Enter opens it in the image state; the way back selects the viewer's entry.
  {
    LogCapture log;
    ASSERT_TRUE(explorer::ActivateSelection(*ctx, "enter"));
    EXPECT_EQ(explorer::CurrentState(*ctx), UiState::Image);
    explorer::SetState(*ctx, UiState::List, "esc");
    EXPECT_TRUE(log.Has("list activate idx=4 recent=0 why=enter")) << log.Text();
    EXPECT_TRUE(log.Has("state list->image")) << log.Text();
    EXPECT_TRUE(log.Has("list sync-from-viewer idx=4")) << log.Text();
  }
  EXPECT_EQ(grid.selection.count(4), 1u);

  // Into the subfolder and up again: the subfolder's tile is the focused one.
  {
    LogCapture log;
    ASSERT_TRUE(explorer::NavigatePath(*ctx, W(dir_ + "/sub"), false));
    ASSERT_TRUE(testwin::Pump([&] { return !p.loading && p.model.RowCount() == 1; }));
    EXPECT_TRUE(log.Has("list navigate " + dir_ + "/sub source=folder hist=1/2")) << log.Text();
    EXPECT_TRUE(log.Has("list enum-done count=1 ")) << log.Text();
  }
  EXPECT_EQ(p.loc, W(dir_ + "/sub"));
  {
    LogCapture log;
    explorer::GoUp(*ctx);
    ASSERT_TRUE(testwin::Pump([&] { return !p.loading && p.model.RowCount() == 5 && p.upFrom.empty(); }));
    EXPECT_TRUE(log.Has("list up from=" + dir_ + "/sub to=" + dir_)) << log.Text();
    EXPECT_TRUE(log.Has("list up came-from tile=0 of 2 " + dir_ + "/sub")) << log.Text();
  }
  EXPECT_EQ(grid.focusedTile, 1);  // after the up tile
  EXPECT_TRUE(grid.selection.empty());

  // The viewer opens a file elsewhere while the list shows: the list hides, then follows.
  const std::string other = dir_ + "/other";
  mkdir(other.c_str(), 0755);
  enginetest::WriteFile(other, "o1.jpg", enginetest::MakeJpeg(64, 48));
  enginetest::WriteFile(other, "o2.jpg", enginetest::MakeJpeg(64, 48));
  {
    LogCapture log;
    window::OpenFile(*ctx, W(other + "/o1.jpg"), window::OpenIntent::User);
    ASSERT_TRUE(testwin::Pump([&] { return !p.loading && p.model.RowCount() == 2 && p.loc == W(other); }))
        << p.loading << " rows=" << p.model.RowCount() << " loc=" << plat::WideToUtf8(p.loc) << "\n"
        << log.Text();
    EXPECT_TRUE(log.Has("list source-swap hidden")) << log.Text();
    EXPECT_EQ(log.Count("list enum-done count=2 "), 1u) << log.Text();
  }
  EXPECT_EQ(p.history.back(), W(other));
  EXPECT_TRUE(grid.focusedTile < 0);
}

TEST_F(PaneFollowFrame, CtrlMListsTheStartFolderBeforeTheFrameAndThePaneTakesThatListing) {
  explorer::PaneState& p = explorer::Pane();
  explorer::WriteExplorerDword(L"ModeGuideDone", 1);
  const int requestsBefore = explorer::Grid().thumbRequests;
  // Whether the five files were listed before the frame is built: read before the toggle, since
  // a listing that ends during it reaches the pane only at a later pump.
  const bool listedBefore = !ctx->fileList.IsEnumerating();
  LogCapture log;
  ASSERT_TRUE(commands::ToggleUiMode(*ctx));
  ASSERT_TRUE(ctx->attach.framed);
  EXPECT_TRUE(p.earlyFolder.empty());
  EXPECT_TRUE(p.loading);
  // Listed before the frame was built: the cells in view were asked for their thumbnails when
  // the pane took the listing, before its end reached the pane.
  if (listedBefore) EXPECT_GT(explorer::Grid().thumbRequests, requestsBefore);
  ASSERT_TRUE(testwin::Pump([&] {
    return p.created && !p.loading && p.model.RowCount() == 5 && p.tilesToken == 0 && p.tiles.size() == 2 &&
           p.firstThumbLogged;
  })) << log.Text();
  // The listing started before the frame existed, and the pane's start took it as its own.
  const size_t started = log.Text().find("list early-enum start " + dir_ + " gen=");
  const size_t created = log.Text().find("frame created ");
  ASSERT_NE(started, std::string::npos) << log.Text();
  ASSERT_NE(created, std::string::npos) << log.Text();
  EXPECT_LT(started, created);
  EXPECT_TRUE(log.Has("list early-enum taken " + dir_ + "\n")) << log.Text();
  // The pane's start reads as it always did, and the folder was opened once.
  EXPECT_TRUE(log.Has("list start " + dir_ + "\n")) << log.Text();
  EXPECT_TRUE(log.Has("list navigate " + dir_ + " source=folder hist=0/1")) << log.Text();
  EXPECT_FALSE(log.Has("source=same")) << log.Text();
  EXPECT_FALSE(log.Has("early-enum dropped")) << log.Text();
  EXPECT_EQ(log.Count("list enum-done count=5 bytes="), 1u) << log.Text();
  EXPECT_EQ(log.Count("list first-thumb ms="), 1u) << log.Text();
  EXPECT_EQ(log.Count("(folder)"), 1u) << log.Text();
  EXPECT_EQ(p.loc, W(dir_));
  EXPECT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.folderTiles, 1);
  EXPECT_EQ(p.archiveTiles, 1);
}

// The listing still runs when the pane takes it: the engine asks for the first cells' files as
// the listing ends, before the pane comes to the list's end.
TEST_F(PaneFollowFrame, CtrlMWithTheListingStillRunningLeadsTheFirstCellsThumbnails) {
  explorer::PaneState& p = explorer::Pane();
  explorer::WriteExplorerDword(L"ModeGuideDone", 1);
  testenv::ScopedEnv delay("PELLAVO_ENUM_DELAY_MS", "400");
  LogCapture log;
  ASSERT_TRUE(commands::ToggleUiMode(*ctx));
  ASSERT_TRUE(ctx->fileList.IsEnumerating());
  ASSERT_TRUE(testwin::Pump([&] { return p.created && !p.loading && p.model.RowCount() == 5 && p.firstThumbLogged; }))
      << log.Text();
  const size_t lead = log.Text().find("list swap — lead n=");
  const size_t done = log.Text().find("list enum-done count=5 ");
  ASSERT_NE(lead, std::string::npos) << log.Text();
  ASSERT_NE(done, std::string::npos) << log.Text();
  EXPECT_LT(lead, done);
  EXPECT_EQ(log.Count("list swap — lead"), 1u) << log.Text();
}

TEST_F(PaneFollowFrame, AnEarlyListingOfAFolderThePaneDoesNotStartInIsDropped) {
  // The start folder changed after the listing started: the pane's start goes to the new one.
  ExpectEarlyListingDropped(
      "location", [&] { explorer::WriteExplorerString(L"StartFolder", W(dir_ + "/sub")); }, dir_ + "/sub", 1);
}

TEST_F(PaneFollowFrame, AnEarlyListingTheViewerReplacedIsDropped) {
  // The viewer opened another folder's file meanwhile: the pane follows the viewer's list.
  const std::string other = dir_ + "/other";
  mkdir(other.c_str(), 0755);
  enginetest::WriteFile(other, "o1.jpg", enginetest::MakeJpeg(64, 48));
  enginetest::WriteFile(other, "o2.jpg", enginetest::MakeJpeg(64, 48));
  ExpectEarlyListingDropped(
      "stale", [&] { window::OpenFile(*ctx, W(other + "/o1.jpg"), window::OpenIntent::User); }, other, 2);
}

TEST_F(PaneFollowFrame, TheHiddenViewerDrawsNothingWhileTheListShowsAndDrawsItsEntryWhenShown) {
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  ASSERT_FALSE(IsWindowVisible(hwnd));
  ASSERT_TRUE(testwin::Pump([&] { return p.created && !p.loading && p.model.RowCount() == 5 && p.firstThumbLogged; }));
  GfxDevice& gfx = window::host::GfxOf(*ctx);
  ASSERT_TRUE(gfx.swapChain);
  // Attached, the viewer took the frame's size: its buffers are new and nothing is on them yet.
  // The viewer shows its entries while the list is up (the list's selection), drawing none.
  {
    LogCapture log;
    grid.SelectOnly(1);
    explorer::OnViewSelectionChanged(*ctx);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->nav.currentIndex == 1 && log.Sees("shown idx=1 "); })) << log.Text();
  }
  EXPECT_FALSE(gfx.swapChain->State()->presentedOnce);
  EXPECT_EQ(window::host::OpeningOf(*ctx).lastShownIndex, 1);
  // Into the image state: the viewer is shown and draws the entry it shows now.
  {
    LogCapture log;
    ASSERT_TRUE(explorer::ActivateSelection(*ctx, "enter"));
    EXPECT_EQ(explorer::CurrentState(*ctx), UiState::Image);
    EXPECT_TRUE(log.Has("state list->image")) << log.Text();
  }
  ASSERT_TRUE(IsWindowVisible(hwnd));
  ASSERT_TRUE(testwin::Pump([&] { return gfx.swapChain->State()->presentedOnce; }));
  // What it drew is the picture: drawn once more, both buffers hold the frame, whose middle is
  // the picture's and whose corner is the canvas.
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  const uint8_t* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_TRUE(gfx.swapChain->MapBackBuffer(data, pitch));
  const uint32_t w = gfx.swapChain->Width(), h = gfx.swapChain->Height();
  uint32_t corner = 0, middle = 0;
  std::memcpy(&corner, data + 4 * pitch + 4 * 4, 4);
  std::memcpy(&middle, data + static_cast<size_t>(h / 2) * pitch + static_cast<size_t>(w / 2) * 4, 4);
  EXPECT_NE(middle, corner);
}

// The viewer lists the folder before the pane exists: the pane takes that list in place, and
// the status counts its files with their bytes from the first text, not 0 KB until the list
// next changes.
TEST_F(PaneFollowFrame, AListTheViewerAlreadyShowsIsCountedWithItsBytesAtOnce) {
  explorer::PaneState& p = explorer::Pane();
  window::OpenFile(*ctx, W(dir_ + "/p3.jpg"), window::OpenIntent::User);
  ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 5 && !ctx->fileList.IsEnumerating(); }));
  std::uintmax_t bytes = 0;
  for (int i = 1; i <= 5; ++i) bytes += std::filesystem::file_size(dir_ + "/p" + std::to_string(i) + ".jpg");
  LogCapture log;
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  ASSERT_TRUE(testwin::Pump([&] { return p.created && !p.loading && p.model.RowCount() == 5; })) << log.Text();
  ASSERT_TRUE(log.Has("list navigate " + dir_ + " source=same")) << log.Text();
  explorer::ListStatus s;
  explorer::ComposeListStatus(*ctx, s);
  EXPECT_EQ(s.filesText, std::wstring(Lang("Explorer.StatusPhotos")) + L" 5" + Lang("Explorer.CountSuffix") + L" (" +
                             explorer::FormatByteSize(bytes) + L")");
}
