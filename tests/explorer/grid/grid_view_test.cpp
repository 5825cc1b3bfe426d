// The explorer grid as a window over a list model filled here, headless: its layout, hit
// tests, visible range and scroll thumb as one table; captured frames; clicks, keys, the
// rubber band, the drag start, the wheel and the tip through the window's messages; the
// detection results and their generations; the in-place rename.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_pump.h"
#include "tests/support/png_read.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"
#include "viewer/metadata/rating.h"
#include "viewer/render/gfx_device.h"

namespace {

using testwin::Pump;

constexpr wchar_t kHostClass[] = L"PellavoGridTestHost";

LPARAM Point(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }
WPARAM Wheel(int delta, WPARAM keys) { return static_cast<WPARAM>((static_cast<unsigned>(delta) & 0xFFFF) << 16) | keys; }

class GridViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testenv::EnsureQtApp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);
  }

  void SetUp() override { Open(800, 600, 0); }
  void TearDown() override { Close(); }

  void Open(int w, int h, int files) {
    host = CreateWindowExW(0, kHostClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(host, nullptr);
    Fill(files);
    grid = std::make_unique<explorer::ExpGridView>();
    grid->Create(host, 96, &model, nullptr);
    ASSERT_NE(grid->window, nullptr);
    Size(w, h);
  }
  void Close() {
    if (grid) grid->Destroy();
    grid.reset();
    if (host) DestroyWindow(host);
    host = nullptr;
  }
  void Size(int w, int h) { SetWindowPos(grid->window, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE); }

  void Fill(int files, const std::wstring& prefix = L"/p/img", const std::wstring& ext = L".jpg") {
    std::vector<std::wstring> paths;
    for (int i = 0; i < files; ++i) paths.push_back(prefix + std::to_wstring(i) + ext);
    SetPaths(std::move(paths));
  }
  void SetPaths(std::vector<std::wstring> paths) {
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      list.sizes.assign(paths.size(), 0);
      list.paths = std::move(paths);
    }
    model.list = &list;
    model.Rebuild();
  }

  explorer::GridLayout Layout() {
    explorer::GridLayout l;
    grid->ComputeLayout(l);
    return l;
  }
  // The centre of a cell's square.
  POINT Centre(int cell) {
    const explorer::GridLayout l = Layout();
    const plat::gfx::RectF sq = grid->CellSquare(l, cell);
    return POINT{static_cast<LONG>((sq.left + sq.right) / 2), static_cast<LONG>((sq.top + sq.bottom) / 2)};
  }
  void Click(int cell, WPARAM keys = 0) {
    const POINT p = Centre(cell);
    SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON | keys, Point(p.x, p.y));
    SendMessageW(grid->window, WM_LBUTTONUP, keys, Point(p.x, p.y));
  }
  void Key(UINT vk) { SendMessageW(grid->window, WM_KEYDOWN, vk, 0); }
  std::vector<int> Selected() { return grid->SelectedIndices(); }

  testenv::PngImage Capture() {
    const std::string path = testenv::MakeTempDir("grid-frame") + "/frame.png";
    grid->gfx->capturePath = enginetest::Wide(path);
    RedrawWindow(grid->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump([&] { return !testenv::ReadPng(path).IsNull(); }, std::chrono::seconds(10));
    return testenv::ReadPng(path);
  }

  HWND host = nullptr;
  filelist::FileList list;
  explorer::ListModel model;
  std::unique_ptr<explorer::ExpGridView> grid;
};

bool Near(std::uint32_t argb, int r, int g, int b, int tolerance = 3) {
  return std::abs(testenv::Red(argb) - r) <= tolerance && std::abs(testenv::Green(argb) - g) <= tolerance &&
         std::abs(testenv::Blue(argb) - b) <= tolerance;
}

TEST_F(GridViewTest, LayoutHitTestVisibleRangeAndThumbTable) {
  struct Case {
    const char* what;
    int w, h, files;
    float cellSize, scrollY;
    int columns, rows;
    float leftOffset, visibleHeight, contentHeight;
    std::vector<std::pair<POINT, int>> hits;
    int first, last;
    float thumbTop, thumbHeight;
  };
  const std::vector<Case> cases = {
      {"800 x 600, 160", 800, 600, 10, 160, 0, 4, 3, 59, 596, 596, {{{64, 19}, 0}, {{59 + 165, 19}, -1}, {{59 + 175, 19}, 1},
       {{64, 14 + 185}, -1}, {{64, 14 + 175}, 0}, {{64, 14 + 192 + 5}, 4}, {{59 + 2 * 170 + 5, 14 + 2 * 192 + 5}, -1},
       {{50, 19}, -1}, {{64, 10}, -1}}, 0, 9, 0, 600},
      {"pane beside a 256 px column", 544, 800, 5000, 160, 0, 3, 1667, 16, 796, 1667 * 192 + 20, {{{21, 19}, 0}, {{16 + 170 * 2 + 5, 19}, 2}},
       0, 17, 0, 24},
      {"scrolled to the end", 544, 800, 5000, 160, 1667 * 192 + 20 - 796, 3, 1667, 16, 796, 1667 * 192 + 20, {}, 1662 * 3, 4999, 776, 24},
      {"narrower than a cell", 100, 400, 3, 160, 0, 1, 3, 10, 396, 3 * 192 + 20, {{{15, 19}, 0}}, 0, 2, 0, 396.0f * 400 / (3 * 192 + 20)},
      {"no items", 800, 600, 0, 160, 0, 4, 0, 59, 596, 20, {{{64, 19}, -1}}, 0, -1, 0, 600},
      {"lower than the top margin", 800, 3, 10, 160, 0, 4, 3, 59, 0, 596, {}, 0, 7, 0, 24},
      {"96 DIP cells", 800, 600, 100, 96, 200, 7, 15, 28, 596, 15 * 128 + 20, {{{28 + 106 + 5, 14 + 5}, 8}}, 7, 55,
       (600 - 596.0f / 1940 * 600) * 200 / (1940 - 596), 596.0f / 1940 * 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Size(c.w, c.h);
    Fill(c.files);
    grid->cellSize = c.cellSize;
    grid->scrollY = c.scrollY;
    const explorer::GridLayout l = Layout();
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.itemCount, c.files);
    EXPECT_FLOAT_EQ(l.leftOffset, c.leftOffset);
    EXPECT_FLOAT_EQ(l.visibleHeight, c.visibleHeight);
    EXPECT_FLOAT_EQ(l.contentHeight, c.contentHeight);
    EXPECT_FLOAT_EQ(l.cellWidth, c.cellSize);
    EXPECT_FLOAT_EQ(l.gap, 10);
    EXPECT_FLOAT_EQ(l.cellHeight, c.cellSize + 22);
    EXPECT_FLOAT_EQ(l.rowPitch, c.cellSize + 32);
    for (const auto& [p, cell] : c.hits) EXPECT_EQ(grid->HitTest(l, p.x, p.y), cell) << p.x << "," << p.y;
    int first = 0, last = 0;
    grid->VisibleRange(l, first, last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    const plat::gfx::RectF thumb = grid->ScrollThumbRect(l);
    EXPECT_FLOAT_EQ(thumb.left, static_cast<float>(c.w) - 12);
    EXPECT_FLOAT_EQ(thumb.right, static_cast<float>(c.w) - 2);
    EXPECT_NEAR(thumb.top, c.thumbTop, 0.01);
    EXPECT_NEAR(thumb.bottom - thumb.top, c.thumbHeight, 0.01);
  }
  // Scroll clamp, cell reveal and the cell-size steps.
  Size(800, 600);
  Fill(100);
  grid->cellSize = 160;
  grid->scrollY = -5;
  explorer::GridLayout l = Layout();
  grid->ClampScroll(l);
  EXPECT_EQ(grid->scrollY, 0);
  grid->EnsureCellVisible(l, 99);
  EXPECT_FLOAT_EQ(grid->scrollY, 24 * 192 + 182 - 596);
  grid->EnsureCellVisible(l, 4);
  EXPECT_FLOAT_EQ(grid->scrollY, 192);
  for (const auto& [in, out] : std::vector<std::pair<float, float>>{{144, 128}, {300, 256}, {0, 96}, {170, 160}, {176, 160}, {177, 192}}) {
    grid->SnapCellSize(in);
    EXPECT_EQ(grid->cellSize, out) << in;
  }
  grid->cellSize = 160;
  EXPECT_FALSE(grid->SetCellSize(150));
  EXPECT_TRUE(grid->SetCellSize(200));
  EXPECT_EQ(grid->cellSize, 192);
}

TEST_F(GridViewTest, EmptyGridShowsOnlyTheEmptyText) {
  Close();
  LogCapture log;
  Open(800, 600, 0);
  EXPECT_TRUE(log.Has("grid create dpi=96")) << log.Text();
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  EXPECT_TRUE(Near(frame.Pixel(5, 5), 255, 255, 255));
  // No scroll bar track.
  for (int y = 10; y < 590; y += 40) EXPECT_TRUE(Near(frame.Pixel(800 - 7, y), 255, 255, 255)) << y;
  int text = 0, elsewhere = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (Near(frame.Pixel(x, y), 255, 255, 255, 0)) continue;
      (std::abs(y - 300) < 12 && std::abs(x - 400) < 150 ? text : elsewhere) += 1;
    }
  EXPECT_GT(text, 20);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(GridViewTest, CellsTilesSelectionAndScrollBarInAFrame) {
  Size(544, 800);
  Fill(5000);
  grid->SetTiles({{L"/p/sub", L"sub"}, {L"/p/a.zip", L"a.zip"}}, {false, true});
  grid->SelectOnly(model.RowToIndex(0));
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  const explorer::GridLayout l = Layout();
  ASSERT_EQ(l.columns, 3);
  EXPECT_TRUE(Near(frame.Pixel(5, 300), 255, 255, 255));
  // Tile 0 a folder (its body yellow), tile 1 an archive (its body beige).
  const plat::gfx::RectF t0 = grid->CellSquare(l, 0), t1 = grid->CellSquare(l, 1);
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(t0.left + 80), static_cast<int>(t0.top + 100)), 255, 201, 65, 4));
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(t1.left + 40), static_cast<int>(t1.top + 100)), 233, 201, 138, 4));
  // The first file cell: #F4F4F6 with the selection outline in #0066E6 at its edge.
  const plat::gfx::RectF f = grid->CellSquare(l, 2);
  EXPECT_FLOAT_EQ(f.left, 16 + 2 * 170);
  EXPECT_FLOAT_EQ(f.top, 14);
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(f.left + 60), static_cast<int>(f.top + 60)), 0xF4, 0xF4, 0xF6, 2));
  bool outlined = false;
  for (int x = static_cast<int>(f.left) - 1; x <= static_cast<int>(f.left) + 1; ++x)
    outlined = outlined || Near(frame.Pixel(x, static_cast<int>(f.top + 60)), 0, 0x66, 0xE6, 12);
  EXPECT_TRUE(outlined) << std::hex << frame.Pixel(static_cast<int>(f.left), static_cast<int>(f.top + 60));
  // An unselected cell has no outline; its name line holds dark text.
  const plat::gfx::RectF g = grid->CellSquare(l, 3);
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(g.left) + 1, static_cast<int>(g.top + 60)), 0xF4, 0xF4, 0xF6, 2));
  int dark = 0;
  for (int y = static_cast<int>(g.bottom) + 2; y < static_cast<int>(g.bottom) + 22; ++y)
    for (int x = static_cast<int>(g.left); x < static_cast<int>(g.right); ++x)
      if (testenv::Red(frame.Pixel(x, y)) < 128) ++dark;
  EXPECT_GT(dark, 10);
  // The scroll bar: its track 2 px from the right, its thumb at least 24 px at the top.
  EXPECT_TRUE(Near(frame.Pixel(544 - 7, 400), 240, 240, 240, 2));
  EXPECT_TRUE(Near(frame.Pixel(544 - 7, 10), 184, 184, 189, 3));
  EXPECT_TRUE(Near(frame.Pixel(544 - 7, 30), 240, 240, 240, 2));
  EXPECT_TRUE(Near(frame.Pixel(544 - 1, 400), 255, 255, 255));
}

TEST_F(GridViewTest, ClicksKeysAndRanges) {
  Size(800, 600);
  Fill(100);
  int changes = 0;
  grid->onSelectionChanged = [&] { ++changes; };
  Click(5);
  EXPECT_EQ(Selected(), std::vector<int>({5}));
  EXPECT_EQ(grid->anchor, 5);
  EXPECT_GT(changes, 0);
  Key(VK_RIGHT);
  EXPECT_EQ(Selected(), std::vector<int>({6}));
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), std::vector<int>({10}));
  // Shift + Down: a range from the anchor kept.
  grid->MoveFocus(4, true);
  EXPECT_EQ(Selected(), std::vector<int>({10, 11, 12, 13, 14}));
  EXPECT_EQ(grid->anchor, 10);
  EXPECT_EQ(grid->focus, 14);
  // Shift + click and Ctrl + click.
  Click(2, MK_SHIFT);
  EXPECT_EQ(Selected(), std::vector<int>({2, 3, 4, 5, 6, 7, 8, 9, 10}));
  Click(20, MK_CONTROL);
  EXPECT_EQ(Selected().size(), 10u);
  Click(20, MK_CONTROL);
  EXPECT_EQ(Selected().size(), 9u);
  Key(VK_END);
  EXPECT_EQ(Selected(), std::vector<int>({99}));
  EXPECT_FLOAT_EQ(grid->scrollY, 24 * 192 + 182 - 596);  // the last row's foot at the bottom
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), std::vector<int>({99}));
  Key(VK_HOME);
  EXPECT_EQ(Selected(), std::vector<int>({0}));
  EXPECT_EQ(grid->scrollY, 0);
  // A not Ctrl-held A is not handled; SelectAll takes every file, no tile.
  EXPECT_FALSE(grid->OnKeyDown('A'));
  grid->SetTiles({{L"/p/sub", L"sub"}}, {false});
  grid->SelectAll();
  EXPECT_EQ(Selected().size(), 100u);
  EXPECT_EQ(grid->focusedTile, -1);
  // Home lands on the tile: a tile focus empties the selection.
  Key(VK_HOME);
  EXPECT_EQ(grid->focusedTile, 0);
  EXPECT_TRUE(Selected().empty());
  std::wstring opened;
  grid->onOpenTile = [&](const std::wstring& p) { opened = p; };
  Key(VK_RETURN);
  EXPECT_EQ(opened, L"/p/sub");
  // Enter with nothing selected and no tile focused is not handled.
  grid->SelectOnly(-1);
  grid->focusedTile = -1;
  EXPECT_FALSE(grid->OnKeyDown(VK_RETURN));
  // The first arrow with nothing selected lands on the first file without moving.
  Key(VK_RIGHT);
  EXPECT_EQ(Selected(), std::vector<int>({0}));
}

TEST_F(GridViewTest, RubberBandAndDragStart) {
  Size(800, 600);
  Fill(100);
  // A band from the left margin over the first two rows' first two cells.
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 5));
  EXPECT_TRUE(grid->banding);
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON, Point(59 + 200, 14 + 200));
  SendMessageW(grid->window, WM_LBUTTONUP, 0, Point(59 + 200, 14 + 200));
  EXPECT_FALSE(grid->banding);
  EXPECT_EQ(Selected(), std::vector<int>({0, 1, 4, 5}));
  EXPECT_TRUE(grid->selection.count(grid->anchor));
  // With Ctrl the band adds to the earlier selection.
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Point(790 - 20, 14 + 192 + 100));
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, Point(59 + 3 * 170 + 10, 14 + 192 + 120));
  SendMessageW(grid->window, WM_LBUTTONUP, MK_CONTROL, Point(0, 0));
  EXPECT_EQ(Selected(), std::vector<int>({0, 1, 4, 5, 7}));
  // Without Ctrl a press on empty space empties the selection.
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 5));
  SendMessageW(grid->window, WM_LBUTTONUP, 0, Point(20, 5));
  EXPECT_TRUE(Selected().empty());
  // A band of the whole list of 100,000 files.
  Fill(100000);
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, 5));
  grid->bandStart = POINT{0, 0};
  grid->scrollY = 1e9f;
  grid->ClampScroll(Layout());
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON, Point(799, 599));
  SendMessageW(grid->window, WM_LBUTTONUP, 0, Point(799, 599));
  EXPECT_EQ(Selected().size(), 100000u);
  Fill(100);

  // Five selected; a press and release on one keeps that one alone.
  int drags = 0;
  std::size_t selectedAtDrag = 0;
  grid->onBeginDrag = [&] {
    ++drags;
    selectedAtDrag = grid->selection.size();
  };
  grid->SetSelection({1, 2, 3, 5, 6});
  Click(3);
  EXPECT_EQ(Selected(), std::vector<int>({3}));
  EXPECT_EQ(drags, 0);
  // Moving past the drag distance starts the drag with all five.
  grid->SetSelection({1, 2, 3, 5, 6});
  const POINT p = Centre(3);
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON, Point(p.x, p.y));
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON, Point(p.x + 1, p.y + 1));
  EXPECT_EQ(drags, 0);
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON, Point(p.x + 40, p.y + 40));
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(selectedAtDrag, 5u);
  SendMessageW(grid->window, WM_LBUTTONUP, 0, Point(p.x + 40, p.y + 40));
  EXPECT_EQ(Selected().size(), 5u);
}

TEST_F(GridViewTest, WheelScrollsAndCtrlWheelSteps) {
  Size(800, 600);
  Fill(1000);
  int sizeChanges = 0;
  grid->onCellSizeChanged = [&] { ++sizeChanges; };
  SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(-120, 0), 0);
  EXPECT_FLOAT_EQ(grid->scrollY, 192);
  SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(-240, 0), 0);
  EXPECT_FLOAT_EQ(grid->scrollY, 3 * 192);
  SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(240, 0), 0);
  EXPECT_FLOAT_EQ(grid->scrollY, 192);
  SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(120, MK_CONTROL), 0);
  EXPECT_EQ(grid->cellSize, 192);
  EXPECT_EQ(sizeChanges, 1);
  for (int i = 0; i < 5; ++i) SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(120, MK_CONTROL), 0);
  EXPECT_EQ(grid->cellSize, 256);
  EXPECT_EQ(sizeChanges, 3);
  for (int i = 0; i < 8; ++i) SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(-120, MK_CONTROL), 0);
  EXPECT_EQ(grid->cellSize, 96);
  EXPECT_EQ(sizeChanges, 8);
}

TEST_F(GridViewTest, HoverTipLinesAndPlacement) {
  Size(800, 600);
  const std::string dir = testenv::MakeTempDir("grid-tip");
  const std::string a = enginetest::WriteFile(dir, "a.jpg", enginetest::Bytes(1, 0));
  SetPaths({enginetest::Wide(a), L"/p/b.png", L"/p/c.zip::sub\\in.png", L"/p/d.jpg"});
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    list.sizes = {1, 1048575, 0, 1048576};
  }
  const POINT p = Centre(0);
  SendMessageW(grid->window, WM_MOUSEMOVE, 0, Point(p.x, p.y));
  EXPECT_EQ(grid->hoverCell, 0);
  EXPECT_FALSE(grid->tipShown);
  SendMessageW(grid->window, WM_TIMER, explorer::kGridTipTimer, 0);
  EXPECT_TRUE(grid->tipShown);
  EXPECT_EQ(grid->tipCell, 0);
  std::vector<std::wstring> lines = grid->InfoTipLines(0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"a.jpg");
  EXPECT_EQ(lines[1].size(), 19u);  // yyyy-mm-dd hh:mm:ss
  EXPECT_EQ(lines[2], L"JPG");
  EXPECT_EQ(lines[3], L"1 KB");
  EXPECT_EQ(grid->InfoTipLines(1).back(), L"1024 KB");
  lines = grid->InfoTipLines(2);
  ASSERT_EQ(lines.size(), 3u);  // an archive entry: no date line
  EXPECT_EQ(lines[0], L"in.png");
  EXPECT_EQ(lines[2], L"0 KB");
  EXPECT_EQ(grid->InfoTipLines(3).back(), L"1.00 MB");
  // The box: 16, 20 px from the pointer; kept inside on the right; above near the bottom.
  const explorer::GridLayout l = Layout();
  grid->mousePos = POINT{100, 100};
  plat::gfx::RectF box = grid->InfoTipBox(l, {100, 80});
  EXPECT_FLOAT_EQ(box.left, 116);
  EXPECT_FLOAT_EQ(box.top, 120);
  EXPECT_FLOAT_EQ(box.right - box.left, 116);
  EXPECT_FLOAT_EQ(box.bottom - box.top, 2 * 17 + 16);
  grid->mousePos = POINT{750, 580};
  box = grid->InfoTipBox(l, {100});
  EXPECT_FLOAT_EQ(box.left, 800 - 116 - 4);
  EXPECT_FLOAT_EQ(box.top, 580 - 33 - 8);
  // The tip is drawn in a frame; the pointer leaving the cell hides it.
  SendMessageW(grid->window, WM_MOUSEMOVE, 0, Point(p.x, p.y));
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  EXPECT_TRUE(Near(frame.Pixel(p.x + 16 + 3, p.y + 20 + 8), 255, 255, 245, 3));
  SendMessageW(grid->window, WM_MOUSEMOVE, 0, Point(5, 5));
  EXPECT_FALSE(grid->tipShown);
  SendMessageW(grid->window, WM_MOUSEMOVE, 0, Point(p.x, p.y));
  SendMessageW(grid->window, WM_TIMER, explorer::kGridTipTimer, 0);
  EXPECT_TRUE(grid->tipShown);
  SendMessageW(grid->window, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(grid->tipShown);
  EXPECT_EQ(grid->hoverCell, -1);
}

TEST_F(GridViewTest, SidecarRatingsAndSlowMounts) {
  Size(800, 600);
  const std::string dir = testenv::MakeTempDir("grid-rating");
  const std::wstring rated = enginetest::Wide(enginetest::WriteFile(dir, "r.jpg", enginetest::Bytes(10, 0)));
  const std::wstring plain = enginetest::Wide(enginetest::WriteFile(dir, "p.jpg", enginetest::Bytes(10, 0)));
  ASSERT_TRUE(metadata::Write(rated, 3, nullptr));
  SetPaths({rated, plain});
  EXPECT_EQ(grid->RatingOf(rated), 3);
  EXPECT_EQ(grid->RatingOf(plain), 0);
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  const plat::gfx::RectF a = grid->CellSquare(Layout(), 0), b = grid->CellSquare(Layout(), 1);
  // A 42 x 16 box of black at 55 % over the cell, three stars in it; none on the unrated file.
  const int x = static_cast<int>(a.left), y = static_cast<int>(a.top);
  EXPECT_TRUE(Near(frame.Pixel(x + 4, y + 17), 110, 110, 111, 4)) << std::hex << frame.Pixel(x + 4, y + 17);
  EXPECT_TRUE(Near(frame.Pixel(x + 44, y + 17), 110, 110, 111, 4));
  EXPECT_TRUE(Near(frame.Pixel(x + 47, y + 10), 0xF4, 0xF4, 0xF6, 2));
  EXPECT_TRUE(Near(frame.Pixel(x + 4, y + 20), 0xF4, 0xF4, 0xF6, 2));
  int stars = 0;
  for (int yy = y + 3; yy < y + 19; ++yy)
    for (int xx = x + 3; xx < x + 45; ++xx) stars += testenv::Red(frame.Pixel(xx, yy)) > 160 && testenv::Blue(frame.Pixel(xx, yy)) < 120;
  EXPECT_GT(stars, 10);
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(b.left) + 4, static_cast<int>(b.top) + 17), 0xF4, 0xF4, 0xF6, 2));
  EXPECT_EQ(grid->InfoTipLines(0).size(), 4u);
  // On a slow mount nothing of the file is read while painting: no rating, no date line.
  grid->ResetForList(false);
  grid->slowFolders[enginetest::Wide(dir)] = true;
  EXPECT_EQ(grid->RatingOf(rated), 0);
  const std::vector<std::wstring> lines = grid->InfoTipLines(0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], L"r.jpg");
  EXPECT_EQ(lines[1], L"JPG");
}

TEST_F(GridViewTest, DetectionResultsAndGenerations) {
  Size(800, 600);
  const std::string dir = testenv::MakeTempDir("grid-anim");
  std::string gif = "GIF89a";
  gif += std::string("\x01\x00\x01\x00\x00\x00\x00", 7);
  gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00\x3B", 16);
  const std::string anim = enginetest::WriteFile(dir, "anim.gif", enginetest::Bytes(gif.begin(), gif.end()));
  SetPaths({enginetest::Wide(anim), enginetest::Wide(dir + "/x.bmp"), L"/p/arc.zip::in.gif",
            enginetest::Wide(dir + "/missing.png")});
  grid->QueueAnimationSniff(Layout());
  // The BMP is decided without opening; the archive entry is never queued.
  EXPECT_EQ(grid->sniffResults.at(1), explorer::kSniffStill);
  EXPECT_EQ(grid->sniffResults.count(2), 0u);
  EXPECT_EQ(grid->sniffPending.count(2), 0u);
  EXPECT_EQ(grid->sniffPending.size(), 2u);
  ASSERT_TRUE(Pump([&] { return grid->sniffPending.empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(grid->sniffResults.at(0), explorer::kSniffAnimated);
  EXPECT_EQ(grid->sniffResults.at(3), explorer::kSniffUnknown);
  // The badge is drawn on the animated file only.
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  const plat::gfx::RectF a = grid->CellSquare(Layout(), 0), b = grid->CellSquare(Layout(), 1);
  // The badge's colour at 92 % over the cell.
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(a.right) - 6, static_cast<int>(a.top) + 5), 41, 168, 142, 6))
      << std::hex << frame.Pixel(static_cast<int>(a.right) - 6, static_cast<int>(a.top) + 5);
  EXPECT_TRUE(Near(frame.Pixel(static_cast<int>(b.right) - 6, static_cast<int>(b.top) + 5), 0xF4, 0xF4, 0xF6, 2));
  // After the list is replaced, a result of the older generation is dropped.
  grid->ResetForList(false);
  EXPECT_TRUE(grid->sniffResults.empty());
  grid->sniffPending.insert(0);
  SendMessageW(grid->window, explorer::kMsgGridSniffResult, 0,
               static_cast<LPARAM>((grid->listGeneration - 1) << 8 | 2));
  EXPECT_TRUE(grid->sniffPending.empty());
  EXPECT_TRUE(grid->sniffResults.empty());
  SendMessageW(grid->window, explorer::kMsgGridSniffResult, 0, static_cast<LPARAM>(grid->listGeneration << 8 | 2));
  EXPECT_EQ(grid->sniffResults.at(0), explorer::kSniffAnimated);
}

TEST_F(GridViewTest, ALongListKeepsABoundedNumberOfThumbnails) {
  Size(800, 600);
  Fill(5000);
  grid->scrollY = 100 * 192;
  for (int i = 0; i < 1500; ++i) grid->thumbBitmaps[i * 3] = nullptr;
  ASSERT_FALSE(Capture().IsNull());
  // Only those within two rows of the cells in view stay.
  for (const auto& [index, bitmap] : grid->thumbBitmaps) {
    EXPECT_GE(index, 98 * 4);
    EXPECT_LE(index, 107 * 4 - 1);
  }
  EXPECT_LT(grid->thumbBitmaps.size(), 20u);
  // Below the bound nothing is dropped.
  grid->thumbBitmaps.clear();
  for (int i = 0; i < 900; ++i) grid->thumbBitmaps[i] = nullptr;
  ASSERT_FALSE(Capture().IsNull());
  EXPECT_EQ(grid->thumbBitmaps.size(), 900u);
}

TEST_F(GridViewTest, MenusActivationAndTheScrollBar) {
  Size(800, 600);
  Fill(100);
  grid->SetTiles({{L"/p/sub", L"sub"}}, {false});
  std::vector<std::string> calls;
  grid->onContextMenu = [&](POINT) { calls.push_back("menu"); };
  grid->onTileContextMenu = [&](const std::wstring& path, POINT) { calls.push_back("tile " + plat::WideToUtf8(path)); };
  grid->onActivate = [&](int index, const std::wstring& path) {
    calls.push_back("activate " + std::to_string(index) + " " + plat::WideToUtf8(path));
  };
  // Right click: an unselected file is selected alone first; a selected one keeps the set.
  grid->SetSelection({1, 2});
  POINT p = Centre(5);
  SendMessageW(grid->window, WM_RBUTTONUP, 0, Point(p.x, p.y));
  EXPECT_EQ(Selected(), std::vector<int>({4}));
  grid->SetSelection({1, 2});
  p = Centre(2);
  SendMessageW(grid->window, WM_RBUTTONUP, 0, Point(p.x, p.y));
  EXPECT_EQ(Selected(), std::vector<int>({1, 2}));
  p = Centre(0);
  SendMessageW(grid->window, WM_RBUTTONUP, 0, Point(p.x, p.y));
  SendMessageW(grid->window, WM_RBUTTONUP, 0, Point(5, 5));
  EXPECT_EQ(calls, std::vector<std::string>({"menu", "menu", "tile /p/sub", "menu"}));
  // The keyboard's request (the menu key's release) and a click's point on a monitor left of
  // and above the primary one reach the pane as they are.
  std::vector<POINT> points;
  grid->onContextMenu = [&](POINT at) { points.push_back(at); };
  SendMessageW(grid->window, WM_KEYUP, VK_APPS, 0);
  SendMessageW(grid->window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid->window), MAKELPARAM(-300, -200));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, -1);
  EXPECT_EQ(points[0].y, -1);
  EXPECT_EQ(points[1].x, -300);
  EXPECT_EQ(points[1].y, -200);
  // A double click opens the file alone.
  calls.clear();
  p = Centre(8);
  SendMessageW(grid->window, WM_LBUTTONDBLCLK, 0, Point(p.x, p.y));
  EXPECT_EQ(calls, std::vector<std::string>({"activate 7 /p/img7.jpg"}));
  EXPECT_EQ(Selected(), std::vector<int>({7}));
  // The scroll bar: a press in the track centres the thumb on the pointer, a drag moves it.
  const explorer::GridLayout l = Layout();
  SendMessageW(grid->window, WM_LBUTTONDOWN, MK_LBUTTON, Point(800 - 7, 300));
  EXPECT_TRUE(grid->thumbDragging);
  const plat::gfx::RectF thumb = grid->ScrollThumbRect(l);
  EXPECT_NEAR((thumb.top + thumb.bottom) / 2, 300, 1);
  SendMessageW(grid->window, WM_MOUSEMOVE, MK_LBUTTON, Point(800 - 7, 2000));
  EXPECT_FLOAT_EQ(grid->scrollY, l.contentHeight - l.visibleHeight);
  SendMessageW(grid->window, WM_LBUTTONUP, 0, Point(800 - 7, 2000));
  EXPECT_FALSE(grid->thumbDragging);
}

TEST_F(GridViewTest, RowsChangedKeepsTheShownSelection) {
  Size(800, 600);
  SetPaths({L"/p/cat1.jpg", L"/p/dog.jpg", L"/p/cat2.jpg", L"/p/bird.jpg"});
  grid->SetSelection({0, 1, 2});
  grid->anchor = grid->focus = 1;
  model.filterText = L"cat";
  model.Rebuild();
  grid->OnRowsChanged(true);
  EXPECT_EQ(Selected(), std::vector<int>({0, 2}));
  EXPECT_TRUE(grid->anchor == 0 || grid->anchor == 2);
  EXPECT_EQ(grid->focus, grid->anchor);
  EXPECT_EQ(grid->ItemCount(), 2);
  grid->OnRowsChanged(false);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(grid->anchor, -1);
}

TEST_F(GridViewTest, ListResetKeepsTheSelectionByPath) {
  Size(800, 600);
  // Names that differ only in case are different files: each keeps its own selection.
  SetPaths({L"/p/A.jpg", L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"});
  grid->SetSelection({1, 3});
  grid->anchor = 3;
  grid->RefreshItemPaths();
  SetPaths({L"/p/x.jpg", L"/p/c.jpg", L"/p/A.jpg", L"/p/a.jpg", L"/p/C.jpg", L"/p/B.jpg"});
  grid->ResetForList(true);
  EXPECT_EQ(Selected(), std::vector<int>({1, 3}));
  EXPECT_EQ(grid->anchor, 1);
  grid->ResetForList(false);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(grid->anchor, -1);
  EXPECT_EQ(grid->scrollY, 0);
}

TEST_F(GridViewTest, InPlaceRename) {
  Size(800, 600);
  SetPaths({L"/p/photo.jpeg", L"/p/archive.tar.gz", L"/p/.hidden", L"/p/Photo.jpg"});
  std::vector<std::wstring> renamed;
  grid->onRename = [&](int index, const std::wstring& old, const std::wstring& name) {
    renamed.push_back(std::to_wstring(index) + L" " + old + L" " + name);
  };
  const struct {
    int index;
    int selEnd;
  } starts[] = {{0, 5}, {1, 11}, {2, 7}};
  for (const auto& s : starts) {
    grid->SelectOnly(s.index);
    grid->BeginRename();
    ASSERT_NE(grid->renameEdit, nullptr);
    DWORD from = 0, to = 0;
    SendMessageW(grid->renameEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u) << s.index;
    EXPECT_EQ(to, static_cast<DWORD>(s.selEnd)) << s.index;
    grid->EndRename(0);
  }
  EXPECT_TRUE(renamed.empty());
  // Enter commits once although the box loses the focus as it goes.
  grid->SelectOnly(0);
  grid->BeginRename();
  HWND edit = grid->renameEdit;
  grid->BeginRename();
  EXPECT_EQ(grid->renameEdit, edit);
  SetWindowTextW(edit, L"new.jpeg");
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(grid->renameEdit, nullptr);
  EXPECT_EQ(renamed, std::vector<std::wstring>({L"0 /p/photo.jpeg new.jpeg"}));
  // A change of case alone commits; an unchanged name does not.
  grid->SelectOnly(3);
  grid->BeginRename();
  SetWindowTextW(grid->renameEdit, L"photo.jpg");
  grid->EndRename(1);
  grid->SelectOnly(3);
  grid->BeginRename();
  grid->EndRename(1);
  EXPECT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed.back(), L"3 /p/Photo.jpg photo.jpg");
  // Escape and the wheel cancel.
  grid->BeginRename();
  SetWindowTextW(grid->renameEdit, L"other.jpg");
  SendMessageW(grid->renameEdit, WM_KEYDOWN, VK_ESCAPE, 0);
  grid->BeginRename();
  SetWindowTextW(grid->renameEdit, L"other.jpg");
  SendMessageW(grid->window, WM_MOUSEWHEEL, Wheel(-120, 0), 0);
  EXPECT_EQ(grid->renameEdit, nullptr);
  EXPECT_EQ(renamed.size(), 2u);
  // Nothing selected: no box.
  grid->SelectOnly(-1);
  grid->BeginRename();
  EXPECT_EQ(grid->renameEdit, nullptr);
}

}  // namespace

// The view's colour is the frame's first drawing: an opaque one covers the frame, one that is not
// is laid over the frame's clear, never over the frame before it.
TEST_F(GridViewTest, TheViewsColourCoversTheFrameOrIsLaidOverItsClear) {
  Close();
  Open(400, 300, 0);
  explorer::GridPalette palette = explorer::kGridPaletteLight;
  palette.colors[0] = plat::gfx::ColorF{1, 0, 0, 1};
  grid->palette = &palette;
  // Red frames in every buffer of the chain first, which a skipped clear would leave showing.
  const auto red = [&] {
    palette.colors[0] = plat::gfx::ColorF{1, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
      const testenv::PngImage f = Capture();
      ASSERT_FALSE(f.IsNull());
      EXPECT_TRUE(Near(f.Pixel(5, 5), 255, 0, 0)) << std::hex << f.Pixel(5, 5);
      EXPECT_TRUE(Near(f.Pixel(395, 295), 255, 0, 0)) << std::hex << f.Pixel(395, 295);
    }
  };
  red();
  // A transparent colour leaves the clear; half black over it halves it.
  palette.colors[0] = plat::gfx::ColorF{0, 0, 0, 0};
  testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  const std::uint32_t clear = frame.Pixel(5, 5);
  EXPECT_FALSE(Near(clear, 255, 0, 0, 60)) << std::hex << clear;
  EXPECT_EQ(frame.Pixel(395, 295), clear);
  red();
  palette.colors[0] = plat::gfx::ColorF{0, 0, 0, 0.5f};
  frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  for (const POINT at : {POINT{5, 5}, POINT{395, 295}})
    EXPECT_TRUE(Near(frame.Pixel(at.x, at.y), testenv::Red(clear) / 2, testenv::Green(clear) / 2,
                     testenv::Blue(clear) / 2, 2))
        << std::hex << frame.Pixel(at.x, at.y) << " over " << clear;
  grid->palette = nullptr;
}
