// The chrome toolbars' icons: the image lists each toolbar is given, the pictures in them with
// their tint and chevron, the pictures on screen, and when the lists are made again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/svg_icon.h"
#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/resources.h"
#include "platform/window/toolbar.h"
#include "tests/support/log_capture.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using views::UiState;

namespace {

using chrometest::ChromeTest;
using explorer::Chrome;

HIMAGELIST ListOf(HWND toolbar, UINT msg) { return reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, msg, 0, 0)); }

// One picture of a list drawn over a transparent bitmap: B, G, R, A per pixel, rows top-down.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }
  // Pixels with any coverage in the columns [x0, x1).
  int CoveredIn(int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1 && x < width; ++x) n += Alpha(x, y) > 0;
    return n;
  }
};

Picture Draw(HIMAGELIST list, int index) {
  Picture p;
  if (!ImageList_GetIconSize(list, &p.width, &p.height)) return p;
  void* bits = nullptr;
  HBITMAP bmp = plat::NewTopDownDib(p.width, p.height, &bits);
  if (!bmp) return p;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_TRUE(ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL));
  SelectObject(dc, old);
  DeleteDC(dc);
  const auto* px = static_cast<const std::uint32_t*>(bits);
  p.pixels.assign(px, px + static_cast<size_t>(p.width) * p.height);
  DeleteObject(bmp);
  return p;
}

bool Near(std::uint32_t bgra, COLORREF colour, int tolerance) {
  const int b = static_cast<int>(bgra & 0xFF), g = static_cast<int>((bgra >> 8) & 0xFF), r = static_cast<int>((bgra >> 16) & 0xFF);
  return std::abs(r - GetRValue(colour)) <= tolerance && std::abs(g - GetGValue(colour)) <= tolerance &&
         std::abs(b - GetBValue(colour)) <= tolerance;
}

// The colour of the most covered pixel of a picture.
std::uint32_t Solid(const Picture& p) {
  std::uint32_t best = 0;
  for (std::uint32_t px : p.pixels)
    if ((px >> 24) > (best >> 24)) best = px;
  return best;
}

TEST_F(ChromeTest, EveryToolbarGetsTintedListsOfItsCellSize) {
  LogCapture log;
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  EXPECT_TRUE(log.Has("chrome icons built ms="));
  const auto& c = Chrome();
  ASSERT_TRUE(c.iconsBuilt);
  ASSERT_TRUE(c.labelsShown);
  struct Row {
    HWND toolbar;
    int count, width, height;
  } const rows[] = {{c.listToolbar.window, 14, 52, 28},  // 11 buttons and the three view styles
                    {c.imageToolbar.window, 11, 52, 28},
                    {c.modeToolbar, 2, 52, 28},
                    {c.navToolbar, 4, 16, 16}};
  for (const Row& r : rows) {
    HIMAGELIST normal = ListOf(r.toolbar, TB_GETIMAGELIST), disabled = ListOf(r.toolbar, TB_GETDISABLEDIMAGELIST);
    ASSERT_TRUE(normal && disabled) << r.count;
    EXPECT_EQ(ListOf(r.toolbar, TB_GETHOTIMAGELIST), normal);
    EXPECT_NE(normal, disabled);
    EXPECT_EQ(ImageList_GetImageCount(normal), r.count);
    EXPECT_EQ(ImageList_GetImageCount(disabled), r.count);
    int w = 0, h = 0;
    ASSERT_TRUE(ImageList_GetIconSize(normal, &w, &h));
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
    // Each picture is drawn in the icon tint, the disabled one in the disabled tint.
    for (int i = 0; i < r.count; ++i) {
      const Picture on = Draw(normal, i), off = Draw(disabled, i);
      ASSERT_GT(on.CoveredIn(0, on.width), 0) << "picture " << i << " of a list of " << r.count;
      EXPECT_TRUE(Near(Solid(on), c.palette.colors[explorer::kIcon], 3)) << i;
      EXPECT_TRUE(Near(Solid(off), c.palette.colors[explorer::kIconDisabled], 3)) << i;
    }
  }
}

TEST_F(ChromeTest, SplitAndDropdownPicturesCarryTheChevronAtTheRight) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  const auto& c = Chrome();
  HIMAGELIST images = ListOf(c.imageToolbar.window, TB_GETIMAGELIST);
  ASSERT_TRUE(images);
  const explorer::ButtonCellMetrics m = explorer::ButtonMetrics(true, 96);
  // Image indices of the image toolbar: 0 list view, 2 slideshow (split), 5 copy (split), 6 cut.
  const Picture split = Draw(images, 5), plain = Draw(images, 6);
  EXPECT_GT(split.CoveredIn(m.arrowX, m.cellWidth), 0);
  EXPECT_EQ(plain.CoveredIn(m.arrowX, m.cellWidth), 0);
  EXPECT_EQ(plain.CoveredIn(0, m.iconX), 0);  // centred in the cell
  // Without labels a plain button of a wide slot is drawn at the slot's left, without chevron.
  explorer::ApplyToolbarLabels(false);
  HIMAGELIST narrow = ListOf(c.listToolbar.window, TB_GETIMAGELIST);
  ASSERT_TRUE(narrow);
  const explorer::ButtonCellMetrics n = explorer::ButtonMetrics(false, 96);
  int w = 0, h = 0;
  ImageList_GetIconSize(narrow, &w, &h);
  EXPECT_EQ(w, n.cellWidth);
  const Picture copy = Draw(narrow, 5);  // the list toolbar's copy sits in the image copy's wide slot
  EXPECT_EQ(copy.CoveredIn(n.iconSize, n.cellWidth), 0);
  EXPECT_GT(copy.CoveredIn(0, n.iconX), 0);
}

TEST_F(ChromeTest, TheToolbarsDrawTheirIconsOnScreen) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  const auto& c = Chrome();
  HWND tb = c.imageToolbar.window;
  RECT button{};
  const int command = static_cast<int>(cmdid::kFullscreen);
  ASSERT_TRUE(SendMessageW(tb, TB_ISBUTTONENABLED, command, 0));
  ASSERT_TRUE(SendMessageW(tb, TB_GETRECT, command, reinterpret_cast<LPARAM>(&button)));
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(plat::GrabWindowPixels(tb, pixels, width, height));
  ASSERT_GE(width, button.right);
  // The icon's strokes in the icon tint above the label; the label is in the text colour.
  int tinted = 0;
  for (int y = button.top; y < button.top + explorer::ButtonMetrics(true, 96).cellHeight + 8 && y < height; ++y)
    for (int x = button.left; x < button.right; ++x)
      tinted += Near(pixels[static_cast<size_t>(y) * width + x], c.palette.colors[explorer::kIcon], 6);
  EXPECT_GT(tinted, 20);
  // A disabled button shows the disabled tint.
  SendMessageW(tb, TB_ENABLEBUTTON, command, FALSE);
  ASSERT_TRUE(plat::GrabWindowPixels(tb, pixels, width, height));
  int dim = 0, bright = 0;
  for (int y = button.top; y < button.bottom && y < height; ++y)
    for (int x = button.left; x < button.right; ++x) {
      dim += Near(pixels[static_cast<size_t>(y) * width + x], c.palette.colors[explorer::kIconDisabled], 6);
      bright += Near(pixels[static_cast<size_t>(y) * width + x], c.palette.colors[explorer::kIcon], 6);
    }
  EXPECT_GT(dim, 20);
  EXPECT_EQ(bright, 0);
  SendMessageW(tb, TB_ENABLEBUTTON, command, TRUE);
}

TEST_F(ChromeTest, IconListsAreMadeOnlyWhenTheirLookChanges) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  const auto& c = Chrome();
  {
    LogCapture again;
    explorer::BuildChromeIcons();
    EXPECT_FALSE(again.Has("chrome icons built"));
  }
  // Label mode back and forth: each mode's set is made once.
  explorer::ApplyToolbarLabels(false);
  HIMAGELIST without = ListOf(c.listToolbar.window, TB_GETIMAGELIST);
  explorer::ApplyToolbarLabels(true);
  HIMAGELIST with = ListOf(c.listToolbar.window, TB_GETIMAGELIST);
  ASSERT_TRUE(without && with);
  EXPECT_NE(without, with);
  explorer::ApplyToolbarLabels(false);
  EXPECT_EQ(ListOf(c.listToolbar.window, TB_GETIMAGELIST), without);
  explorer::ApplyToolbarLabels(true);
  EXPECT_EQ(ListOf(c.listToolbar.window, TB_GETIMAGELIST), with);

  // A theme switch tints the icons afresh from the masks at hand.
  const size_t masks = explorer::IconMaskCount();
  explorer::SetColorTheme(1, ctx.get());
  ASSERT_TRUE(c.palette.dark);
  HIMAGELIST dark = ListOf(c.listToolbar.window, TB_GETIMAGELIST);
  ASSERT_TRUE(dark);
  EXPECT_TRUE(Near(Solid(Draw(dark, 0)), c.palette.colors[explorer::kIcon], 2));
  EXPECT_TRUE(Near(Solid(Draw(ListOf(c.navToolbar, TB_GETIMAGELIST), 0)), c.palette.colors[explorer::kIcon], 2));
  explorer::SetColorTheme(0, ctx.get());
  EXPECT_EQ(explorer::IconMaskCount(), masks);

  // Another DPI makes cells of its size.
  explorer::OnChromeDpiChanged(144);
  int w = 0, h = 0;
  ASSERT_TRUE(ImageList_GetIconSize(ListOf(c.listToolbar.window, TB_GETIMAGELIST), &w, &h));
  const explorer::ButtonCellMetrics m = explorer::ButtonMetrics(c.labelsShown, 144);
  EXPECT_EQ(w, m.cellWidth);
  EXPECT_EQ(h, m.cellHeight);
  ASSERT_TRUE(ImageList_GetIconSize(ListOf(c.navToolbar, TB_GETIMAGELIST), &w, &h));
  EXPECT_EQ(w, 24);
  explorer::OnChromeDpiChanged(96);
}

// The masks an idle warm-up makes at a DPI are all the chrome at that DPI asks for.
TEST_F(ChromeTest, IconsWarmedUpAtADpiLeaveTheChromeAtItNoMaskToMake) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  const size_t before = explorer::IconMaskCount();
  explorer::WarmUpChromeIcons(120);
  const size_t warmed = explorer::IconMaskCount();
  EXPECT_GT(warmed, before);
  explorer::WarmUpChromeIcons(120);
  EXPECT_EQ(explorer::IconMaskCount(), warmed);
  explorer::OnChromeDpiChanged(120);
  EXPECT_EQ(explorer::IconMaskCount(), warmed);
  explorer::OnChromeDpiChanged(96);
}

}  // namespace

namespace {

// The mask of `file` at `side` from the document alone: its fitted rendering's alpha, centred.
std::vector<std::uint8_t> MaskOfDocument(const std::wstring& folder, const std::wstring& file, int side) {
  std::vector<std::uint8_t> mask(static_cast<size_t>(side) * side, 0);
  std::ifstream in(plat::WideToUtf8(folder + L"/" + file), std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  if (document.empty() || !plat::imaging::RenderSvgIconFitted(document, side, pixels, w, h)) return mask;
  const int x0 = (side - w) / 2, y0 = (side - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mask[static_cast<size_t>(y0 + y) * side + x0 + x] = pixels[(static_cast<size_t>(y) * w + x) * 4 + 3];
  return mask;
}

}  // namespace

// Masks made together on helper threads, begun early or at once, are those of each document
// alone, kept in the order asked for, each pair once, a missing file an empty mask said once.
TEST(IconMasks, MasksMadeTogetherAreEachDocumentsOwnInTheOrderAsked) {
  const std::wstring folder = foundation::ProgramIconsFolder();
  struct Case {
    bool begunEarly;
    int side;
  };
  for (const Case& k : {Case{true, 13}, Case{false, 29}}) {
    const std::vector<explorer::IconRequest> wanted = {
        {L"grid.svg", k.side},   {L"copy.svg", k.side}, {L"no_such_icon.svg", k.side}, {L"grid.svg", k.side},
        {L"delete.svg", k.side}, {L"cut.svg", k.side},  {L"rename.svg", k.side}};
    const std::vector<std::wstring> order = {L"grid.svg", L"copy.svg", L"no_such_icon.svg", L"delete.svg", L"cut.svg",
                                             L"rename.svg"};
    LogCapture log;
    const size_t before = explorer::IconMaskCount();
    if (k.begunEarly) {
      explorer::BeginIconMasks(folder, wanted);
      EXPECT_EQ(explorer::IconMaskCount(), before);  // not kept until taken
    }
    explorer::PrepareIconMasks(folder, wanted);
    ASSERT_EQ(explorer::IconMaskCount(), before + order.size()) << k.side;
    for (size_t i = 0; i < order.size(); ++i) {
      const explorer::IconMask& m = explorer::IconMaskAt(before + i);
      EXPECT_EQ(m.file, order[i]);
      EXPECT_EQ(m.size, k.side);
      EXPECT_EQ(m.mask, MaskOfDocument(folder, order[i], k.side)) << plat::WideToUtf8(order[i]) << " " << k.side;
      // Asked one by one afterwards, the kept mask is handed out.
      EXPECT_EQ(&explorer::GetIconMask(folder, order[i].c_str(), k.side), &m);
    }
    EXPECT_EQ(explorer::IconMaskCount(), before + order.size());
    EXPECT_EQ(log.Count("chrome icon missing no_such_icon.svg"), 1u) << k.side;
    const std::vector<std::uint8_t> empty(static_cast<size_t>(k.side) * k.side, 0);
    EXPECT_EQ(explorer::IconMaskAt(before + 2).mask, empty);
    EXPECT_NE(explorer::IconMaskAt(before).mask, empty);
  }
}
