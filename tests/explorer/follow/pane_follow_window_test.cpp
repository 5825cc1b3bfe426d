// The pane on the real main window: the three ways it follows a changed list (stay,
// relocated, explicit) over lists filled in the test, the end of a load, the shell guard and
// sort update, the preview's pictures and caption, the search box's Esc and the splitters'
// drags by message.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_follow.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "core/base/perf_log.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

vrellcore::ImageData Picture(std::uint32_t w, std::uint32_t h) {
  vrellcore::ImageData d;
  d.width = d.srcWidth = w;
  d.height = d.srcHeight = h;
  d.stride = w * 4;
  d.pixels.reset(new std::uint8_t[static_cast<size_t>(d.stride) * h]());
  return d;
}

// The frame's share of a message, as the frame window's procedure hands it to the pane.
LRESULT ToPane(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT out = -1;
  explorer::HandleHostMessage(hwnd, message, wParam, lParam, &out);
  return out;
}

class PaneFollowWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) panetest::ClearExplorerValue(v);
    ASSERT_TRUE(explorer::InitPane(hwnd, *ctx));
    ASSERT_TRUE(explorer::EnsureChildren(*ctx));
  }
  void TearDown() override {
    explorer::DestroyPane();
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) panetest::ClearExplorerValue(v);
    ViewerWindowTest::TearDown();
  }
  void Folder(const std::wstring& source, int n) {
    filelist::FileList& list = ctx->fileList;
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths.clear();
    list.sizes.clear();
    for (int i = 0; i < n; ++i) {
      list.paths.push_back(source + L"/f" + std::to_wstring(i) + L".jpg");
      list.sizes.push_back(100 + static_cast<std::uint64_t>(i));
    }
    list.source = source;
    list.isExplicit = list.isArchive = false;
    list.archivePath.clear();
  }
  static constexpr const wchar_t* kValues[] = {L"TreeWidth", L"PreviewHeight", L"LastFolder"};
};

}  // namespace

TEST_F(PaneFollowWindow, TheThreeFollowModes) {
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  Folder(L"/pics/a", 4);
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  grid.SelectOnly(2);
  grid.RefreshItemPaths();

  // Stay: a sort in place keeps the location, the selection and starts no tile listing.
  {
    LogCapture log;
    p.tilesToken = 0;
    explorer::OnFileListChanged(*ctx, 0);
    EXPECT_TRUE(log.Has("list changed count=4 same=1 sel=1")) << log.Text();
    EXPECT_EQ(p.loc, L"/pics/a");
    EXPECT_EQ(grid.selection.count(2), 1u);
    EXPECT_EQ(p.totalBytes, 100u + 101u + 102u + 103u);
    EXPECT_TRUE(p.selSyncArmed);
  }
  // Relocated: the viewer opened a file elsewhere.
  {
    Folder(L"/pics/b", 3);
    p.history = {L"/pics/a"};
    p.histPos = 0;
    LogCapture log;
    explorer::OnFileListChanged(*ctx, 1);
    EXPECT_TRUE(log.Has("list changed count=3 same=0 sel=0")) << log.Text();
    EXPECT_EQ(p.loc, L"/pics/b");
    EXPECT_TRUE(p.arc.empty());
    EXPECT_EQ(p.history, (std::vector<std::wstring>{L"/pics/a", L"/pics/b"}));
    EXPECT_EQ(p.histPos, 1);
    EXPECT_TRUE(grid.selection.empty());
    EXPECT_EQ(grid.scrollY, 0.0f);
  }
  // Explicit: a list of dropped files drops the location and the tiles.
  {
    filelist::FileList& list = ctx->fileList;
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.isExplicit = true;
      list.explicitKind = filelist::ExplicitKind{};
    }
    p.tiles = {explorer::GridTile{L"/pics/b/sub", L"sub"}};
    p.tileIsArchive = {false};
    p.folderTiles = 1;
    // What the tree and the preview still held of /pics/b: a reveal on its way, a new folder's
    // naming waiting for its reload, the picture and caption of its entry.
    explorer::ExpFolderTree& tree = explorer::FolderTree();
    tree.revealPath = L"/pics/b/sub";
    tree.revealToken = 77;
    tree.editAfterLoadToken = 78;
    tree.editAfterLoadPath = L"/pics/b/New folder";
    explorer::Preview().Show(Picture(64, 48), true);
    explorer::Preview().SetCaption(L"b0.jpg");
    LogCapture log;
    explorer::OnFileListChanged(*ctx, 1);
    EXPECT_TRUE(log.Has("list changed count=3 same=0")) << log.Text();
    EXPECT_TRUE(p.loc.empty());
    EXPECT_TRUE(p.tiles.empty());
    EXPECT_EQ(p.folderTiles, 0);
    EXPECT_EQ(grid.tiles.size(), 0u);
    EXPECT_FALSE(grid.hasUpTile);
    EXPECT_TRUE(tree.revealPath.empty());
    EXPECT_EQ(tree.revealToken, 0u);
    EXPECT_EQ(tree.editAfterLoadToken, 0u);
    EXPECT_TRUE(tree.editAfterLoadPath.empty());
    EXPECT_EQ(explorer::Preview().image.width, 0u);
    EXPECT_TRUE(explorer::Preview().caption.empty());
  }
}

// Files a paste brought into the folder shown: the list that holds them selects exactly them in
// both views at once, and no selection sync is left to put the viewer's entry in their place.
TEST_F(PaneFollowWindow, ArrivalsAreSelectedWithTheListThatHoldsThem) {
  explorer::PaneState& p = explorer::Pane();
  Folder(L"/pics/a", 20);
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  ctx->nav.currentIndex = 0;
  // The re-listed folder: 3,000 files, every second one of the last 2,500 just pasted, and one
  // pasted file that is gone again.
  Folder(L"/pics/a", 3000);
  std::vector<std::wstring> arrivals;
  for (int i = 2999; i >= 500; i -= 2) arrivals.push_back(L"/pics/a/f" + std::to_wstring(i) + L".jpg");
  p.pendingSelPaths = arrivals;
  p.pendingSelPaths.push_back(L"/pics/a/gone.jpg");
  LogCapture log;
  explorer::OnFileListChanged(*ctx, 1);
  EXPECT_TRUE(log.Has("list sel-restore n=1250 of 1251")) << log.Text();
  EXPECT_TRUE(p.pendingSelPaths.empty());
  EXPECT_FALSE(p.selSyncArmed);
  std::vector<std::wstring> want = arrivals;
  std::sort(want.begin(), want.end());
  std::vector<std::wstring> grid = explorer::Grid().SelectedPaths(), details = explorer::Details().SelectedPaths();
  std::sort(grid.begin(), grid.end());
  std::sort(details.begin(), details.end());
  EXPECT_EQ(grid, want);
  EXPECT_EQ(details, want);
  EXPECT_EQ(explorer::SelectedFileCount(), 1250);
  EXPECT_EQ(explorer::Grid().focus, 501);  // the first of them in the list's order
  // The same list listed again (as the folder watch does after the paste): the selection sync
  // after the delay leaves the pasted files selected, though the viewer shows another file.
  explorer::OnFileListChanged(*ctx, 0);
  EXPECT_TRUE(p.selSyncArmed);
  explorer::OnSelSyncTimer(ctx.get());
  EXPECT_EQ(explorer::SelectedFileCount(), 1250);
  grid = explorer::Grid().SelectedPaths();
  std::sort(grid.begin(), grid.end());
  EXPECT_EQ(grid, want);
  // One file selected is still replaced by the viewer's entry.
  explorer::SelectFileIndices({7});
  explorer::OnFileListChanged(*ctx, 0);
  explorer::OnSelSyncTimer(ctx.get());
  EXPECT_EQ(explorer::SingleSelectedFileIndex(), 0);
}

TEST_F(PaneFollowWindow, AnArchiveListRelocatesIntoTheFolderOfItsEntryWithItsTiles) {
  filelist::FileList& list = ctx->fileList;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths = {L"/p/t.zip::a\\1.jpg", L"/p/t.zip::a\\b\\2.jpg", L"/p/t.zip::c\\3.jpg"};
    list.sizes = {1, 2, 3};
    list.isArchive = true;
    list.archivePath = L"/p/t.zip";
  }
  ctx->nav.currentIndex = 0;
  explorer::PaneState& p = explorer::Pane();
  explorer::OnFileListChanged(*ctx, 1);
  EXPECT_EQ(p.loc, L"/p/t.zip::a");
  EXPECT_EQ(p.arc, L"/p/t.zip");
  EXPECT_EQ(p.model.RowCount(), 1);
  ASSERT_EQ(p.tiles.size(), 1u);
  EXPECT_EQ(p.tiles[0].name, L"b");
  EXPECT_TRUE(explorer::Grid().hasUpTile);
  EXPECT_EQ(explorer::Grid().tiles.size(), 1u);
}

TEST_F(PaneFollowWindow, TheEndOfALoadIsLoggedOnceAndKeepsNoSelection) {
  explorer::PaneState& p = explorer::Pane();
  Folder(L"/pics/a", 5);
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  explorer::Grid().SelectOnly(1);
  explorer::OnSourceSwap(perf::NowMs());
  p.sourceSwapped = true;
  EXPECT_TRUE(p.loading);
  EXPECT_EQ(p.model.RowCount(), 0);
  EXPECT_FALSE(p.firstThumbLogged);
  LogCapture log;
  explorer::OnFileListChanged(*ctx, 1);
  explorer::OnFileListChanged(*ctx, 0);
  EXPECT_EQ(log.Count("list enum-done count=5 bytes=510 ms="), 1u) << log.Text();
  EXPECT_EQ(log.Count("list changed count=5 same=1"), 1u) << log.Text();
  EXPECT_FALSE(p.loading);
  EXPECT_EQ(p.model.RowCount(), 5);
  EXPECT_TRUE(explorer::Grid().selection.empty());
  // The first thumbnail after the swap is logged once.
  LogCapture thumbs;
  explorer::OnThumbnailReady(*ctx);
  explorer::OnThumbnailReady(*ctx);
  EXPECT_EQ(thumbs.Count("list first-thumb ms="), 1u);
}

TEST_F(PaneFollowWindow, AShellListingInFlightGuardsTheListAndTakesANewSort) {
  explorer::PaneState& p = explorer::Pane();
  Folder(L"/pics/a", 2);
  p.loc = L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}";
  p.shellToken = 9;
  {
    LogCapture log;
    explorer::OnFileListChanged(*ctx, 1);
    EXPECT_TRUE(log.Has("list changed ignored (shell enum in flight) count=2 loc=shell:")) << log.Text();
    EXPECT_EQ(p.loc, L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}");
  }
  {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    ctx->fileList.isExplicit = true;
    ctx->fileList.explicitKind = filelist::ExplicitKind::ShellFolder;
  }
  ctx->settings.values.SortType = 3;
  ctx->settings.values.SortReverse = true;
  p.shellSortType = 0;
  p.shellSortReverse = false;
  LogCapture log;
  explorer::OnFileListChanged(*ctx, 1);
  EXPECT_TRUE(log.Has("list shell-enum sort updated sort=3 rev=1 (chunk in flight)")) << log.Text();
  EXPECT_EQ(p.loc, L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}");  // its own listing: it stays
  p.shellToken = 0;
}

TEST_F(PaneFollowWindow, ThePreviewCapsItsPictureAndAThumbnailNeverReplacesAFullDecode) {
  explorer::ExpPreview& preview = explorer::Preview();
  ASSERT_NE(preview.window, nullptr);
  preview.Show(Picture(6000, 4000), true);
  EXPECT_EQ(preview.image.width, 2048u);
  EXPECT_EQ(preview.image.height, 1365u);
  EXPECT_TRUE(preview.full);
  preview.Show(Picture(160, 120), false);
  EXPECT_EQ(preview.image.width, 2048u);  // the thumbnail is refused
  preview.full = false;                   // a new selection
  preview.Show(Picture(160, 120), false);
  EXPECT_EQ(preview.image.width, 160u);
  preview.Show(Picture(10000, 10000), true);
  EXPECT_EQ(preview.image.width, 2048u);
  EXPECT_EQ(preview.image.height, 2048u);
}

TEST_F(PaneFollowWindow, ANewSelectionClearsTheOldPictureButShowsItsCaption) {
  Folder(L"/pics/a", 3);
  explorer::PaneState& p = explorer::Pane();
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  explorer::ExpGridView& grid = explorer::Grid();
  grid.SelectOnly(0);
  explorer::UpdatePreviewPane(*ctx);
  EXPECT_EQ(p.previewIdx, 0);
  explorer::Preview().Show(Picture(80, 60), true);
  grid.SelectOnly(1);
  explorer::UpdatePreviewPane(*ctx);
  EXPECT_EQ(p.previewIdx, 1);
  EXPECT_FALSE(explorer::Preview().image.IsValid());  // no picture of f0 under f1's name
  EXPECT_EQ(explorer::Preview().caption, L"f1.jpg  \u00B7  " + explorer::FormatByteSize(101));
  // The same entry again keeps its full decode against its own thumbnail.
  explorer::Preview().Show(Picture(80, 60), true);
  explorer::UpdatePreviewPane(*ctx);
  EXPECT_TRUE(explorer::Preview().image.IsValid());
  EXPECT_TRUE(explorer::Preview().full);
  explorer::Preview().Show(Picture(16, 12), false);
  EXPECT_EQ(explorer::Preview().image.width, 80u);
  // Another file at the same index (the list sorted in place) is another entry.
  {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    std::swap(ctx->fileList.paths[1], ctx->fileList.paths[2]);
  }
  explorer::UpdatePreviewPane(*ctx);
  EXPECT_FALSE(explorer::Preview().image.IsValid());
  EXPECT_EQ(explorer::Preview().caption.rfind(L"f2.jpg  \u00B7  ", 0), 0u);
  // Nothing selected or focused: no index, no caption.
  grid.selection.clear();
  grid.focus = -1;
  explorer::UpdatePreviewPane(*ctx);
  EXPECT_EQ(p.previewIdx, -1);
  EXPECT_TRUE(explorer::Preview().caption.empty());
}

TEST_F(PaneFollowWindow, EscInTheSearchBoxClearsTheFilterAtOnce) {
  Folder(L"/pics/a", 40);
  explorer::PaneState& p = explorer::Pane();
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  p.searchEdit = CreateWindowExW(0, L"EDIT", L"f1", WS_CHILD, 0, 0, 50, 20, hwnd, nullptr, nullptr, nullptr);
  ASSERT_NE(p.searchEdit, nullptr);
  ToPane(hwnd, 0x8000 + 32, 13, 0);
  EXPECT_EQ(p.model.filterText, L"f1");
  EXPECT_EQ(p.model.RowCount(), 11);  // f1, f10..f19
  SetTimer(hwnd, 151, 300, nullptr);
  ToPane(hwnd, 0x8000 + 32, 27, 0);
  wchar_t text[16] = {L'x'};
  GetWindowTextW(p.searchEdit, text, 16);
  EXPECT_EQ(std::wstring(text), L"");
  EXPECT_TRUE(p.model.filterText.empty());
  EXPECT_EQ(p.model.RowCount(), 40);
  // Timer 151 applies a changed text; case alone is no change.
  SetWindowTextW(p.searchEdit, L"F2");
  ToPane(hwnd, WM_TIMER, 151, 0);
  EXPECT_EQ(p.model.filterText, L"f2");
  LogCapture log;
  SetWindowTextW(p.searchEdit, L"f2");
  ToPane(hwnd, WM_TIMER, 151, 0);
  EXPECT_FALSE(log.Has("list filter"));
  DestroyWindow(p.searchEdit);
  p.searchEdit = nullptr;
}

TEST_F(PaneFollowWindow, TheTreeSplitterWritesItsWidthOnReleaseOnly) {
  explorer::PaneState& p = explorer::Pane();
  p.visible = true;
  p.treePane = p.previewPane = true;
  p.treeDip = 250;
  explorer::LayoutPane(RECT{0, 0, 1200, 800});
  const RECT s = explorer::TreeSplitterRect();
  ASSERT_GT(s.right, s.left);
  const auto at = [](int x, int y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); };
  const int y = 300;
  DWORD written = 0;
  ToPane(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(s.left + 2, y));
  ASSERT_TRUE(p.treeDrag);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(350, y));
  EXPECT_EQ(p.treeDip, 350);
  EXPECT_FALSE(explorer::ReadExplorerDword(L"TreeWidth", written));  // not during the drag
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(5, y));
  EXPECT_EQ(p.treeDip, 120);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(1190, y));
  EXPECT_EQ(p.treeDip, 800);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(350, y));
  ToPane(hwnd, WM_LBUTTONUP, 0, at(350, y));
  EXPECT_FALSE(p.treeDrag);
  ASSERT_TRUE(explorer::ReadExplorerDword(L"TreeWidth", written));
  EXPECT_EQ(written, 350u);
  EXPECT_EQ(explorer::ComputePaneLayout(p.area).tree.right, 350);

  // A lost capture ends the drag unwritten.
  panetest::ClearExplorerValue(L"TreeWidth");
  const RECT s2 = explorer::TreeSplitterRect();
  ToPane(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(s2.left + 1, y));
  ASSERT_TRUE(p.treeDrag);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(500, y));
  ToPane(hwnd, WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(p.treeDrag);
  ToPane(hwnd, WM_LBUTTONUP, 0, at(500, y));
  EXPECT_FALSE(explorer::ReadExplorerDword(L"TreeWidth", written));
}

TEST_F(PaneFollowWindow, ThePreviewSplitterWritesItsHeightOnRelease) {
  explorer::PaneState& p = explorer::Pane();
  p.visible = true;
  p.treePane = p.previewPane = true;
  p.previewDip = 240;
  explorer::LayoutPane(RECT{0, 0, 1200, 800});
  const RECT s = explorer::PreviewSplitterRect();
  ASSERT_GT(s.bottom, s.top);
  const auto at = [](int x, int y) { return static_cast<LPARAM>((y << 16) | (x & 0xFFFF)); };
  ToPane(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(s.left + 10, s.top + 2));
  ASSERT_TRUE(p.previewDrag);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(20, 800 - 340));
  EXPECT_EQ(p.previewDip, 340);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(20, 900));
  EXPECT_EQ(p.previewDip, 100);
  ToPane(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(20, 0));
  EXPECT_EQ(p.previewDip, 600);
  ToPane(hwnd, WM_LBUTTONUP, 0, at(20, 0));
  DWORD written = 0;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"PreviewHeight", written));
  EXPECT_EQ(written, 600u);
}

TEST_F(PaneFollowWindow, TheStatusCountsTheFilteredFilesAndTheSelection) {
  {
    filelist::FileList& list = ctx->fileList;
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.paths.clear();
    list.sizes.clear();
    for (int i = 0; i < 40; ++i) {
      const bool cat = i == 5 || i == 17 || i == 33;
      list.paths.push_back(L"/pics/a/" + std::wstring(cat ? L"cat" : L"x") + std::to_wstring(i) + L".jpg");
      list.sizes.push_back(1000 + static_cast<std::uint64_t>(i));
    }
    list.source = L"/pics/a";
  }
  explorer::PaneState& p = explorer::Pane();
  p.loc = L"/pics/a";
  explorer::OnFileListChanged(*ctx, 1);
  const std::wstring photos = Lang("Explorer.StatusPhotos"), suffix = Lang("Explorer.CountSuffix");
  const std::wstring selected = Lang("Explorer.StatusSelected");
  explorer::ListStatus s;
  explorer::ComposeListStatus(*ctx, s);
  EXPECT_EQ(s.filesText, photos + L" 40" + suffix + L" (" + explorer::FormatByteSize(40 * 1000 + 780) + L")");
  explorer::ApplyNameFilter(*ctx, L"CAT");
  explorer::ComposeListStatus(*ctx, s);
  EXPECT_EQ(s.filesText, photos + L" 3" + suffix + L" (" + explorer::FormatByteSize(1005 + 1017 + 1033) + L")");
  explorer::SelectFileIndices({5, 17});
  explorer::ComposeListStatus(*ctx, s);
  EXPECT_EQ(s.selectionText, selected + L" 2 (" + explorer::FormatByteSize(2022) + L")");
  // One image whose size the engine does not know: count and bytes alone.
  explorer::SelectFromViewer(33);
  explorer::ComposeListStatus(*ctx, s);
  EXPECT_EQ(s.selectionText, selected + L" 1 (" + explorer::FormatByteSize(1033) + L")");
}
