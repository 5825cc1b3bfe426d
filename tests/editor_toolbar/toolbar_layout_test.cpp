// The toolbar on a bare parent: the strip's items, labels dropped group by group and the
// overflow behind More at 96 and 144 dpi, the property band per tool with its refit levels,
// the hit-test order, the sliders, the popup's rows and placement, and the layout file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/icon_cache.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/overflow_popup.h"
#include "editor/ui/toolbar/prop_layout.h"
#include "editor/ui/toolbar/text_boxes.h"
#include "editor/ui/toolbar/toolbar_items.h"
#include "platform/text/text.h"
#include "platform/window/font_families.h"
#include "platform/window/list_controls.h"
#include "platform/window/resources.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// Exercises a CEditorToolbar on a plain popup window, and the layout and parsing functions under
// it directly. The fixture owns the theme, icon cache and listener that the toolbar is given. Size
// sets dpi and labels and lays out both the strip and the property band, so it has to run before
// any rectangle is read, and the current tool must be set before the band is laid out. Input goes
// in as window messages, and what the toolbar reports comes back as strings in the listener, where
// order and count can be compared. Lengths are given at 96 dpi and scaled with rounding.
int Px(int n, int dpi) { return MulDiv(n, dpi, 96); }
int Width(const RECT& r) { return r.right - r.left; }
// Only the horizontal extent counts, so a zeroed rectangle, the mark of something not placed, is
// empty.
bool Empty(const RECT& r) { return r.right <= r.left; }

// A toolbar listener that keeps what it was told.
struct Recorder : CEditorToolbarListener {
  // One entry per notification, in order of arrival, so comparing the whole vector also catches
  // extra or repeated ones.
  std::vector<std::string> calls;
  void OnToolbarCommand(int item) override { calls.push_back("cmd " + std::to_string(item)); }
  // Colours are written as the decimal COLORREF, so expected strings are built with
  // std::to_string(RGB(...)).
  void OnColorChanged(COLORREF c) override { calls.push_back("color " + std::to_string(c)); }
  void OnThicknessChanged(int v) override { calls.push_back("thickness " + std::to_string(v)); }
  void OnTextSizeChanged(int v) override { calls.push_back("size " + std::to_string(v)); }
  void OnStrengthChanged(int v) override { calls.push_back("strength " + std::to_string(v)); }
  void OnRegionModeChanged(bool b) override { calls.push_back(std::string("blur ") + (b ? "1" : "0")); }
  void OnCropCommand(bool a) override { calls.push_back(std::string("crop ") + (a ? "1" : "0")); }
  void OnNumberReset() override { calls.push_back("reset"); }
  void OnOpacityChanged(int v) override { calls.push_back("opacity " + std::to_string(v)); }
  void OnFillColorChanged(COLORREF c) override { calls.push_back("fill " + std::to_string(c)); }
  void OnFillOpacityChanged(int v) override { calls.push_back("fillopacity " + std::to_string(v)); }
  void OnEmojiChanged(int v) override { calls.push_back("emoji " + std::to_string(v)); }
  // The face is not recorded; a test that needs it reads the toolbar's fontName.
  void OnFontChanged(const std::wstring&) override { calls.push_back("font"); }
  void OnTextStyleChanged(bool, bool, bool, bool) override { calls.push_back("style"); }
  void OnAlignChanged(int v) override { calls.push_back("align " + std::to_string(v)); }
  void OnTextBackgroundChanged(bool) override { calls.push_back("textbg"); }
  void OnSliderReleased() override { calls.push_back("released"); }
};

// Default handling only, so the parent adds no behaviour of its own to what the tests see.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

class ToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    editorlang::Initialize(L"ko");
    uikit::RegisterIconResources();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"ToolbarTestParent";
    // Runs again for each test. The result is ignored because a class left by an earlier test in
    // the same process serves just as well.
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, L"ToolbarTestParent", L"", WS_POPUP, 0, 0, 2400, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    theme_.mode = 1;
    theme_.dark = false;
    ASSERT_TRUE(bar_.Create(parent_, nullptr, &theme_, &icons_, &rec_));
  }
  void TearDown() override {
    // The toolbar goes first, while its parent window still exists. TearDown also runs after a
    // failed SetUp, hence the check on parent_.
    bar_.Destroy();
    if (parent_) DestroyWindow(parent_);
  }
  void Size(int width, int dpi = 96, bool labels = true) {
    bar_.dpi = static_cast<UINT>(dpi);
    bar_.showLabels = labels;
    // The height is the strip plus the 40-unit property band: 86 is 46 + 40 with labels, 68 is 28
    // + 40 without.
    MoveWindow(bar_.hwnd, 0, 0, width, Px(bar_.iconPx + (labels ? 86 : 68), dpi), TRUE);
    // Both layouts are run explicitly, since MoveWindow to an unchanged size sends no WM_SIZE and
    // a new dpi or tool could otherwise go unnoticed.
    bar_.LayoutStrip();
    bar_.LayoutPropertyBar();
  }
  // Counts the items that have a place on the strip; the never-placed item 6 and overflowed items
  // have empty rectangles.
  int Placed() const {
    int n = 0;
    for (const RECT& r : bar_.itemRects) n += Empty(r) ? 0 : 1;
    return n;
  }
  static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  void Click(POINT p) {
    // The move comes first so that the hover state matches the press, as with a real mouse. The
    // messages are sent, not posted, so the toolbar has handled them when Click returns.
    SendMessageW(bar_.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    SendMessageW(bar_.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageW(bar_.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }

  HWND parent_ = nullptr;
  EditorTheme theme_;
  uikit::IconCache icons_;
  Recorder rec_;
  // Declared last and so destroyed first, because it was given pointers to the theme, icons and
  // listener above. Tests change theme_ and expect the toolbar to paint with the new values.
  CEditorToolbar bar_;
};

TEST_F(ToolbarTest, AWideStripPlacesTwentySixLabelledItemsInOrderAndNeverPin) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    Size(bar_.PreferredWidth(dpi) + 40, dpi);
    // 22 is the icon size the expected lengths are built on: the strip is 68 pixels at 96 dpi and
    // 102 at 144.
    EXPECT_EQ(bar_.stripHeight, Px(22 + 46, dpi));
    EXPECT_EQ(Placed(), 26);
    EXPECT_TRUE(Empty(bar_.itemRects[6]));
    EXPECT_FALSE(bar_.labelShown[6]);
    EXPECT_EQ(bar_.overflowCount, 0);
    EXPECT_TRUE(Empty(bar_.moreRect));
    EXPECT_EQ(bar_.itemRects[0].left, Px(4, dpi));
    // Remembers the last placed item, so the gap across the missing item 6 is measured from item 5
    // to item 7.
    int previous = -1;
    for (int i = 0; i < 27; ++i) {
      if (i == 6) continue;
      EXPECT_TRUE(bar_.labelShown[i]) << i;
      const RECT& r = bar_.itemRects[i];
      EXPECT_GE(Width(r), Px(22 + 26, dpi)) << i;
      EXPECT_EQ(r.bottom - r.top, Px(22 + 34, dpi));
      // Items are centred vertically: (68 - 56) / 2 = 6 pixels from the top at 96 dpi.
      EXPECT_EQ(r.top, (bar_.stripHeight - Px(22 + 34, dpi)) / 2);
      if (previous >= 0) {
        int gap = Px(2, dpi);
        // A separator belongs to the item on its right and adds a margin on each side plus a line
        // of one pixel that does not scale. The gap is then 2 + 8 + 1 = 11 at 96 dpi and 3 + 12 +
        // 1 = 16 at 144.
        if (edtoolbar::kToolbarItems[i].separator) gap += 2 * Px(4, dpi) + 1;
        EXPECT_EQ(r.left - bar_.itemRects[previous].right, gap) << i;
      }
      previous = i;
    }
    // The preferred width is the strip's own plus px(24).
    EXPECT_EQ(bar_.itemRects[26].right + Px(4, dpi) + Px(24, dpi), bar_.PreferredWidth(dpi));
  }
}

TEST_F(ToolbarTest, NarrowingDropsLabelsGroupByGroupBeforeAnyItemOverflows) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    const int wide = bar_.PreferredWidth(dpi);
    int lastGroupsDropped = 0;
    bool overflowSeen = false;
    // The odd step of 7 visits widths that are not multiples of the layout's own lengths.
    for (int width = wide; width >= Px(300, dpi); width -= 7) {
      Size(width, dpi);
      int dropped = 0;  // groups whose labels are off, counted from group 0
      for (int g = 0; g <= 4; ++g) {
        bool off = true;
        for (int i = 0; i < 27; ++i)
          if (i != 6 && edtoolbar::LabelGroup(i) == g && bar_.labelShown[i]) off = false;
        // Counting stops at the first group that still shows a label; a later group dropped out of
        // turn is then caught by the per-item check below.
        if (!off) break;
        ++dropped;
      }
      // Labels are all on or all off within each group, and go in group order.
      for (int i = 0; i < 27; ++i)
        if (i != 6) {
          EXPECT_EQ(bar_.labelShown[i], edtoolbar::LabelGroup(i) >= dropped) << width << " " << i;
        }
      // Narrowing may never bring a dropped label back.
      EXPECT_GE(dropped, lastGroupsDropped);
      lastGroupsDropped = dropped;
      if (bar_.overflowCount > 0) {
        overflowSeen = true;
        // All five label groups have to be gone before the first item may move behind More.
        EXPECT_EQ(dropped, 5) << "labels left while items overflow at " << width;
        EXPECT_EQ(bar_.moreRect.right, width - Px(4, dpi));
        EXPECT_EQ(Width(bar_.moreRect), Px(22 + 14, dpi));
        // Every item from the first that does not fit is behind More.
        bool hidden = false;
        int count = 0;
        for (int i = 0; i < 27; ++i) {
          if (i == 6) continue;
          if (bar_.inOverflow[i]) {
            hidden = true;
            ++count;
            EXPECT_TRUE(Empty(bar_.itemRects[i]));
          } else {
            EXPECT_FALSE(hidden) << "item " << i << " placed after an overflowed one";
            // Placed items must leave room for More, its margin and a gap: at 96 dpi they end at
            // width - 42, from 4 + 2 + 36.
            EXPECT_LE(bar_.itemRects[i].right, width - Px(4, dpi) - Px(2, dpi) - Px(22 + 14, dpi));
          }
        }
        EXPECT_EQ(count, bar_.overflowCount);
        EXPECT_FALSE(bar_.inOverflow[6]);
      }
    }
    // Guards the loop itself: if no width led to overflow, the checks inside that branch would
    // never have run.
    EXPECT_TRUE(overflowSeen);
  }
}

TEST_F(ToolbarTest, WithoutLabelsTheStripIsLowerAndItemsNarrow) {
  Size(1600, 96, false);
  EXPECT_EQ(bar_.stripHeight, Px(22 + 28, 96));
  for (int i = 0; i < 27; ++i) {
    if (i == 6) continue;
    EXPECT_FALSE(bar_.labelShown[i]);
    // With no text to fit, items share one fixed width, 36 pixels at 96 dpi.
    EXPECT_EQ(Width(bar_.itemRects[i]), Px(22 + 14, 96));
    EXPECT_EQ(bar_.itemRects[i].bottom - bar_.itemRects[i].top, Px(22 + 16, 96));
  }
}

TEST_F(ToolbarTest, ItemsMapToToolsAndShortcutsAsTheTableSays) {
  const struct {
    int tool, item;
  } cases[] = {{0, 15}, {1, 16}, {8, 23}, {9, 25}, {10, 24}, {11, 13}, {12, 13}, {13, 12}, {14, 27}, {-1, 27}};
  for (const auto& c : cases) EXPECT_EQ(edtoolbar::ToolbarItemForTool(c.tool), c.item) << c.tool;
  EXPECT_STREQ(edtoolbar::ToolbarShortcutText(3), L"Ctrl+Shift+S");
  EXPECT_STREQ(edtoolbar::ToolbarShortcutText(6), L"");
  EXPECT_STREQ(edtoolbar::ToolbarShortcutText(24), L"E");
  // Each row's index equals its position, which lets the table be subscripted directly by item
  // number.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(static_cast<int>(edtoolbar::kToolbarItems[i].index), i);
}

TEST_F(ToolbarTest, AClickOnAnEnabledItemIsReportedAndADisabledOneIsNot) {
  Size(bar_.PreferredWidth(96) + 40);
  Click(Centre(bar_.itemRects[24]));
  ASSERT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(rec_.calls[0], "cmd 24");
  rec_.calls.clear();
  // Undo starts disabled: no hover, no command.
  SendMessageW(bar_.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(Centre(bar_.itemRects[7]).x, Centre(bar_.itemRects[7]).y));
  // hoverItem follows the pointer even onto a disabled item; only the command is held back.
  EXPECT_EQ(bar_.hoverItem, 7);
  Click(Centre(bar_.itemRects[7]));
  EXPECT_TRUE(rec_.calls.empty());
  bar_.SetItemEnabled(7, true);
  Click(Centre(bar_.itemRects[7]));
  ASSERT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(rec_.calls[0], "cmd 7");
  // Pressing on one item and releasing on another sends nothing.
  rec_.calls.clear();
  // A command needs press and release on the same item, so sliding off before releasing cancels
  // it.
  const POINT a = Centre(bar_.itemRects[16]), b = Centre(bar_.itemRects[17]);
  SendMessageW(bar_.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
  SendMessageW(bar_.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(ToolbarTest, ThePaintShowsSaveFilledAndTheCurrentToolInThePaleAccent) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    // The toolbar holds a pointer to this theme, so switching it here is enough for the next
    // paint.
    theme_.dark = dark;
    Size(bar_.PreferredWidth(96) + 40);
    bar_.currentTool = 1;
    // The grab paints the toolbar as it is now.
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::GrabWindowPixels(bar_.hwnd, pixels, w, h));
    // Pixels are stored row by row, w to a row; the mask drops the alpha byte so that only the
    // colour is compared.
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] & 0xFFFFFF; };
    // B, G, R in the low bytes: 0xRRGGBB.
    const RECT save = bar_.itemRects[2], pen = bar_.itemRects[16];
    // The samples lie near the lower left corner of each item, to hit its fill and not the icon or
    // label.
    EXPECT_EQ(at(save.left + 3, save.bottom - 4), dark ? 0x007ACCu : 0x005FB8u);
    EXPECT_EQ(at(pen.left + 3, pen.bottom - 4), dark ? 0x11324Au : 0xD6E8F7u);
    // The middle of the top edge shows the accent border drawn around the current tool.
    EXPECT_EQ(at(pen.left + Width(pen) / 2, pen.top), dark ? 0x007ACCu : 0x005FB8u);
    EXPECT_EQ(at(1, 1), dark ? 0x2D2D2Du : 0xFBFBFBu);
    // Two pixels below the strip is the property band, which has its own background.
    EXPECT_EQ(at(1, bar_.stripHeight + 2), dark ? 0x202020u : 0xF3F3F3u);
  }
}

// --- The property band ---

SPropBarInput Band(int tool, int dpi, int width) {
  // Text has to be measured against a device context; one is made on first use and shared by all
  // later calls.
  static HDC measure = CreateCompatibleDC(nullptr);
  // Fields not set below, such as the fill mode and crop size, keep their defaults, and tests
  // change them on the returned copy.
  SPropBarInput in;
  in.dc = measure;
  in.tool = tool;
  in.dpi = dpi;
  in.top = 0;
  in.bottom = Px(40, dpi);
  in.right = width;
  return in;
}

TEST_F(ToolbarTest, TextRefitsLevelByLevelAndOtherToolsStopAtTwo) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    int last = 0;
    for (int width = Px(1800, dpi); width > Px(200, dpi); width -= 11) {
      const SPropBarLayout l = edtoolbar::LayoutWithRefit(Band(8, dpi, width));
      // A narrower band may keep or raise the refit level but never lower it.
      EXPECT_GE(l.level, last);
      last = l.level;
      // Level 1 shortens the font box, 2 drops the captions, 3 hides the text background's
      // caption, and 5 folds the alignment buttons into a single compact one.
      EXPECT_EQ(Width(l.rects.fontBox), Px(l.level >= 1 ? 110 : 160, dpi));
      EXPECT_EQ(Empty(l.rects.align[1]), l.level >= 5);
      EXPECT_EQ(l.compactAlign, l.level >= 5);
      EXPECT_EQ(l.textBgCaptionHidden, l.level >= 3);
      // Overflow is tolerated only at the last level; before that, the next level must be tried
      // instead.
      if (l.level < 5) {
        EXPECT_FALSE(l.overflow) << width;
      }
      // The captions Font, Size and Color are gone from level 2.
      int captions = 0;
      for (const SPropLabel& label : l.labels)
        if (label.text == editorlang::Lang(L"Editor.PropFont") || label.text == editorlang::Lang(L"Editor.PropColor")) ++captions;
      EXPECT_EQ(captions, l.level < 2 ? 2 : 0);
    }
    // Shows that the narrowest widths really reached the final level, so each threshold above was
    // crossed.
    EXPECT_EQ(last, 5);
    for (int tool : {1, 2, 3, 5, 7, 10}) {
      const SPropBarLayout wide = edtoolbar::LayoutWithRefit(Band(tool, dpi, Px(3000, dpi)));
      EXPECT_EQ(wide.level, 0) << tool;
      EXPECT_FALSE(Empty(wide.rects.preview)) << tool;
      const SPropBarLayout narrow = edtoolbar::LayoutWithRefit(Band(tool, dpi, Px(200, dpi)));
      EXPECT_EQ(narrow.level, 2) << tool;
      // Besides their captions, the other tools give up the size preview when they run short of
      // room.
      EXPECT_TRUE(Empty(narrow.rects.preview)) << tool;
    }
  }
}

TEST_F(ToolbarTest, BandSectionsFollowTheTool) {
  const int dpi = 96;
  const SPropBarLayout pen = edtoolbar::LayoutWithRefit(Band(1, dpi, 1600));
  EXPECT_GT(pen.rects.swatch[0].left, 12 + 10);
  EXPECT_EQ(Width(pen.rects.swatch[0]), 18);
  // Swatches are 18 wide and 24 apart, which leaves a gap of 6.
  EXPECT_EQ(pen.rects.swatch[1].left - pen.rects.swatch[0].left, 24);
  EXPECT_EQ(Width(pen.rects.thickness), 120);
  EXPECT_TRUE(Empty(pen.rects.opacity));
  const SPropBarLayout rect = edtoolbar::LayoutWithRefit(Band(5, dpi, 1600));
  EXPECT_FALSE(Empty(rect.rects.fillSwitch[0]));
  EXPECT_FALSE(Empty(rect.rects.thickness));
  EXPECT_FALSE(Empty(rect.rects.opacity));
  SPropBarInput fill = Band(5, dpi, 1600);
  // A fill has no line, so the thickness slider goes while the opacity slider stays.
  fill.fillMode = true;
  const SPropBarLayout filled = edtoolbar::LayoutWithRefit(fill);
  EXPECT_TRUE(Empty(filled.rects.thickness));
  EXPECT_FALSE(Empty(filled.rects.opacity));
  const SPropBarLayout crop = edtoolbar::LayoutWithRefit(Band(13, dpi, 1600));
  SPropBarInput sized = Band(13, dpi, 1600);
  sized.cropWidth = 300;
  sized.cropHeight = 200;
  const SPropBarLayout cropSized = edtoolbar::LayoutWithRefit(sized);
  // A crop size adds exactly one label, at the end, and only when both sides are set; the half-set
  // input below gets none.
  EXPECT_EQ(cropSized.labels.size(), crop.labels.size() + 1);
  EXPECT_EQ(cropSized.labels.back().text, L"300 × 200");
  SPropBarInput halfSized = sized;
  halfSized.cropHeight = 0;
  EXPECT_EQ(edtoolbar::LayoutWithRefit(halfSized).labels.size(), crop.labels.size());
  // Number shows the badge diameter.
  SPropBarInput number = Band(7, dpi, 1600);
  // With thickness 0 the label must read 26, the derived diameter, and not the raw value.
  number.thickness = 0;
  number.thicknessMax = 40;
  bool diameter = false;
  for (const SPropLabel& l : edtoolbar::LayoutWithRefit(number).labels) diameter |= l.text == L"26";
  EXPECT_TRUE(diameter);
}

TEST_F(ToolbarTest, PropertyAtTestsInItsOrderWithHalfOpenRectangles) {
  // Rectangles left unset are empty and can never be hit.
  SPropBarRects r;
  r.swatch[3] = RECT{10, 10, 20, 20};
  r.thickness = RECT{10, 10, 40, 20};  // overlapping: the swatch wins
  r.crop[0] = RECT{50, 10, 60, 20};
  r.emoji[2] = RECT{70, 10, 80, 20};
  r.style[1] = RECT{70, 10, 90, 20};
  // Swatches return their index, while the other kinds start at a base: 100 for thickness, 500 for
  // crop, 700 for emoji, 800 for style. Right and bottom edges lie outside, so x = 20 leaves the
  // swatch and falls to the slider, and y = 20 misses the crop button. At (75, 15) emoji and style
  // overlap and emoji, tested earlier, wins.
  const struct {
    POINT p;
    int id;
  } cases[] = {{{10, 10}, 3}, {{19, 19}, 3}, {{20, 15}, 100}, {{40, 15}, -1}, {{55, 15}, 500}, {{59, 20}, -1},
               {{75, 15}, 702}, {{85, 15}, 801}, {{0, 0}, -1}};
  for (const auto& c : cases) EXPECT_EQ(edtoolbar::PropertyAt(r, c.p), c.id) << c.p.x << "," << c.p.y;
}

TEST_F(ToolbarTest, SliderValuesClampAtBothEnds) {
  const RECT r{100, 0, 220, 24};  // h = 8, span = 104
  // At 96 dpi the track runs from 108 to 212. x = 160 is its middle, so 1..24 gives 1 + 11.5,
  // rounded to 13, and 0..255 gives 127.5, rounded to 128. At 144 dpi the inset grows to 12 and
  // the track is 112 to 208. An empty range, 5 to 5, must still give 5.
  const struct {
    int x, min, max, dpi, value;
  } cases[] = {{0, 1, 24, 96, 1},     {108, 1, 24, 96, 1},   {212, 1, 24, 96, 24}, {500, 1, 24, 96, 24},
               {160, 1, 24, 96, 13},  {160, 0, 255, 96, 128}, {160, 5, 5, 96, 5},  {212, 4, 21, 96, 21},
               {112, 0, 255, 144, 0}, {208, 0, 255, 144, 255}};
  for (const auto& c : cases) EXPECT_EQ(edtoolbar::SliderValue(r, c.x, c.min, c.max, c.dpi), c.value) << c.x;
}

TEST_F(ToolbarTest, ThicknessSliderDragNotifiesAndItsReleaseIsReportedOnce) {
  // Set before Size, because the band gets its thickness slider from the layout for the current
  // tool.
  bar_.currentTool = 1;
  Size(1800);
  const RECT s = bar_.prop.thickness;
  ASSERT_FALSE(Empty(s));
  const int y = (s.top + s.bottom) / 2;
  // The last pixel of the slider lies beyond the track's end, so the press alone jumps to the
  // maximum, 24.
  SendMessageW(bar_.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s.right - 1, y));
  EXPECT_EQ(bar_.thickness, 24);
  SendMessageW(bar_.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(s.left - 50, y));
  EXPECT_EQ(bar_.thickness, 1);
  // The release lands far below the toolbar and must still end the drag, with a single report.
  SendMessageW(bar_.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(s.left - 50, y + 400));
  const std::vector<std::string> want = {"thickness 24", "thickness 1", "released"};
  EXPECT_EQ(rec_.calls, want);
}

TEST_F(ToolbarTest, PaletteAndButtonsRunTheirActions) {
  bar_.currentTool = 5;
  Size(1800);
  Click(Centre(bar_.prop.swatch[3]));
  Click(Centre(bar_.prop.fillSwitch[1]));
  EXPECT_TRUE(bar_.fillMode);
  // Switching to fill lays the band out again at once, so the next click has to read the swatch's
  // position from bar_.prop afresh.
  EXPECT_TRUE(Empty(bar_.prop.thickness));
  Click(Centre(bar_.prop.swatch[1]));
  const std::vector<std::string> want = {"color " + std::to_string(RGB(0x2D, 0xB8, 0x4D)),
                                         "fill " + std::to_string(RGB(0xFF, 0x8C, 0x00))};
  // Switching between line and fill reports nothing itself; it only decides which of the two
  // colours the next swatch sets.
  EXPECT_EQ(rec_.calls, want);
  EXPECT_EQ(bar_.color, RGB(0x2D, 0xB8, 0x4D));
  EXPECT_EQ(bar_.fillColor, RGB(0xFF, 0x8C, 0x00));
  // A colour outside the palette is the custom one.
  bar_.SetColor(RGB(1, 2, 3));
  EXPECT_TRUE(bar_.customColorSet);
  EXPECT_EQ(bar_.customColor, RGB(1, 2, 3));
}

// --- The overflow popup ---

TEST_F(ToolbarTest, PopupRowsSkipDisabledItemsAndWrap) {
  // Narrow enough that some items overflow, which the popup needs in order to have rows.
  Size(Px(700, 96));
  ASSERT_GT(bar_.overflowCount, 0);
  ToolbarOverflowPopup& popup = *bar_.popup;
  POINT c = Centre(bar_.moreRect);
  Click(c);
  ASSERT_TRUE(popup.Visible());
  ASSERT_EQ(static_cast<int>(popup.rows.size()), bar_.overflowCount);
  EXPECT_FALSE(popup.rows[0].separator);
  const int n = static_cast<int>(popup.rows.size());
  // Only odd rows stay enabled, so each step has to skip a disabled neighbour.
  for (int i = 0; i < n; ++i) bar_.enabled[popup.rows[static_cast<std::size_t>(i)].item] = i % 2 == 1;
  EXPECT_EQ(popup.NextEnabledRow(-1, 1), 1);
  // From row 1 the search passes row 2 and lands on 3; with three rows or fewer it wraps round to
  // row 1 itself.
  EXPECT_EQ(popup.NextEnabledRow(1, 1), n > 3 ? 3 : 1);
  // Going up from 1 skips 0 and wraps to the last odd row: 7 when there are 8 rows, 5 when there
  // are 7.
  EXPECT_EQ(popup.NextEnabledRow(1, -1), (n - 1) % 2 == 1 ? n - 1 : n - 2);
  for (int i = 0; i < n; ++i) bar_.enabled[popup.rows[static_cast<std::size_t>(i)].item] = false;
  // With nothing enabled the search ends after one round and returns -1.
  EXPECT_EQ(popup.NextEnabledRow(0, 1), -1);
  for (int i = 0; i < n; ++i) bar_.enabled[popup.rows[static_cast<std::size_t>(i)].item] = true;
  // Down from no hover goes to the first row, Up wraps to the last, Enter runs it.
  SendMessageW(popup.hwnd, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(popup.hoverRow, 0);
  SendMessageW(popup.hwnd, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(popup.hoverRow, n - 1);
  // Taken before Enter closes the popup, so the expected command does not depend on the rows
  // afterwards.
  const int item = popup.rows.back().item;
  SendMessageW(popup.hwnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(popup.Visible());
  // The queue is emptied before the listener is checked, so a command that was posted instead of
  // sent has also arrived.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ASSERT_FALSE(rec_.calls.empty());
  EXPECT_EQ(rec_.calls.back(), "cmd " + std::to_string(item));
  // Escape and deactivation close it too.
  Click(c);
  ASSERT_TRUE(popup.Visible());
  SendMessageW(popup.hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(popup.Visible());
  Click(c);
  ASSERT_TRUE(popup.Visible());
  SendMessageW(popup.hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(popup.Visible());
  // A second click on More closes the popup.
  Click(c);
  ASSERT_TRUE(popup.Visible());
  // Neither the press nor the release may open the popup again after the click has closed it.
  SendMessageW(bar_.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  SendMessageW(bar_.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  EXPECT_FALSE(popup.Visible());
}

TEST_F(ToolbarTest, PopupPlacementStaysInsideTheWorkArea) {
  const RECT work{0, 0, 1000, 800};
  // The popup is 200 × 300 with a gap of 4. Normally x = 936 - 200 = 736 and y = 150 + 4 = 154.
  // With the anchor's bottom at 750 it would end at 1054, past 800, so it goes above: 700 - 4 -
  // 300 = 396. Horizontally it is held between 0 and 1000 - 200 = 800.
  const struct {
    RECT anchor;
    POINT at;
  } cases[] = {
      {{900, 100, 936, 150}, {736, 154}},   // below, right-aligned with the anchor
      {{900, 700, 936, 750}, {736, 396}},   // near the bottom: above
      {{980, 100, 1040, 150}, {800, 154}},  // anchor past the right edge
      {{10, 100, 60, 150}, {0, 154}},       // pushed right to the work area's left
  };
  for (const auto& c : cases) {
    const POINT p = ToolbarOverflowPopup::Place(c.anchor, work, 200, 300, 4);
    EXPECT_EQ(p.x, c.at.x) << c.anchor.left << "," << c.anchor.top;
    EXPECT_EQ(p.y, c.at.y) << c.anchor.left << "," << c.anchor.top;
  }
  // Taller than the space above and below: held to the work area.
  const POINT tall = ToolbarOverflowPopup::Place(RECT{900, 400, 936, 450}, work, 200, 700, 4);
  // Above the anchor it would start at 400 - 4 - 700 = -304, which is pulled back to the top edge.
  EXPECT_EQ(tall.y, 0);
}

// --- The layout file ---

TEST_F(ToolbarTest, TheLayoutFileListsItemsMoreAndControlsInScreenPixels) {
  const std::string path = testenv::MakeTempDir("toolbarlayout") + "/layout.txt";
  // Must be set before Size, since laying out the toolbar is what writes the file. It is cleared
  // right after, so later layouts in this process write nothing.
  setenv("PELLAVO_EDITOR_TEST_LAYOUT", path.c_str(), 1);
  bar_.currentTool = 1;
  Size(Px(700, 96));
  unsetenv("PELLAVO_EDITOR_TEST_LAYOUT");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  POINT origin{0, 0};
  // Item rectangles are relative to the toolbar's client area, so its screen origin is added to
  // match the file.
  ClientToScreen(bar_.hwnd, &origin);
  const RECT& r = bar_.itemRects[0];
  std::ostringstream first;
  first << "item 0 " << r.left + origin.x << " " << r.top + origin.y << " " << Width(r) << " " << r.bottom - r.top
        << " e=1 a=0 l=" << (bar_.labelShown[0] ? 1 : 0) << "\n";
  // rfind with position 0 matches only at the very start, so item 0 must be the first line.
  EXPECT_EQ(s.rfind(first.str(), 0), 0u) << s;
  EXPECT_NE(s.find("\nmore "), std::string::npos);
  // The leading newline ties the match to the start of a line; 100 is the thickness slider's
  // hit-test id.
  EXPECT_NE(s.find("\nprop 100 "), std::string::npos);
  EXPECT_EQ(s.find("item 6 "), std::string::npos);
}

}  // namespace

namespace {

// --- The font and size boxes ---

TEST_F(ToolbarTest, SizeTextClampsAndTextWithoutDigitsIsRefused) {
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so
  // "16pt" is 16 and "-5" is refused. Sizes are held to 4..200, and a number too large for an int
  // must end at 200 instead of wrapping.
  const struct {
    const wchar_t* text;
    bool ok;
    int size;
  } cases[] = {{L"300", true, 200}, {L"2", true, 4}, {L"  12", true, 12}, {L"16pt", true, 16}, {L"abc", false, 0},
               {L"", false, 0},     {L" ", false, 0}, {L"99999999999", true, 200}, {L"-5", false, 0}};
  for (const auto& c : cases) {
    int size = 0;
    EXPECT_EQ(edtoolbar::ParseSizeText(c.text, size), c.ok) << plat::WideToUtf8(c.text);
    // The size is looked at only after success; a refusal promises nothing about it.
    if (c.ok) {
      EXPECT_EQ(size, c.size) << plat::WideToUtf8(c.text);
    }
  }
}

TEST_F(ToolbarTest, FontNamesSortWithoutCaseAndDropDuplicates) {
  std::vector<std::wstring> names = {L"beta", L"Alpha", L"alpha", L"Gamma", L"ALPHA", L"Beta"};
  edtoolbar::SortFontNames(names);
  // Of names that differ only in case, the one listed first survives: "Alpha" before "alpha" and
  // "ALPHA", "beta" before "Beta".
  const std::vector<std::wstring> want = {L"Alpha", L"beta", L"Gamma"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(edtoolbar::FontInsertPosition(names, L"Aardvark"), 0u);
  EXPECT_EQ(edtoolbar::FontInsertPosition(names, L"Delta"), 2u);
  // A name after all others gets the position equal to the list's size, which means append.
  EXPECT_EQ(edtoolbar::FontInsertPosition(names, L"zeta"), 3u);
  EXPECT_TRUE(edtoolbar::SameNoCaseName(L"Noto Sans CJK KR", L"noto sans cjk kr"));
  // The whole name has to match; a common beginning is not enough.
  EXPECT_FALSE(edtoolbar::SameNoCaseName(L"Noto Sans", L"Noto Sans CJK KR"));
}

TEST_F(ToolbarTest, TheFontBoxListsFamiliesOnceAndKeepsAMissingFaceByItsWholeName) {
  // Longer than the 31 characters a LOGFONT face name can hold, so a copy cut to that length would
  // show.
  const std::wstring missing = L"Zz Not Installed Family With A Name Longer Than Thirty-One Characters";
  bar_.currentTool = 8;
  // Has to be in place before Size, which creates the box and fills its list.
  bar_.fontName = missing;
  Size(1800);
  ASSERT_NE(bar_.fontBox, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(bar_.fontBox, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(bar_.fontListLoaded);
  const LRESULT count = SendMessageW(bar_.fontBox, CB_GETCOUNT, 0, 0);
  ASSERT_GE(count, 2);
  const LRESULT selected = SendMessageW(bar_.fontBox, CB_GETCURSEL, 0, 0);
  ASSERT_GE(selected, 0);
  // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence the extra character,
  // which is trimmed off again below.
  std::wstring text(static_cast<std::size_t>(SendMessageW(bar_.fontBox, CB_GETLBTEXTLEN, selected, 0)) + 1, L'\0');
  SendMessageW(bar_.fontBox, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcslen(text.c_str()));
  EXPECT_EQ(text, missing);
  EXPECT_EQ(bar_.fontName, missing);
  // In sorted place: the rows before it sort before it.
  for (LRESULT i = 0; i + 1 < count; ++i) {
    std::wstring a(256, L'\0'), b(256, L'\0');
    SendMessageW(bar_.fontBox, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(a.data()));
    SendMessageW(bar_.fontBox, CB_GETLBTEXT, i + 1, reinterpret_cast<LPARAM>(b.data()));
    // The comparison is strict, so it also proves that no family is listed twice in a different
    // case.
    EXPECT_LT(plat::CompareNamesNoCase(a.c_str(), b.c_str()), 0) << i;
  }
  // Other tools hide the boxes; the list is not built again.
  bar_.currentTool = 1;
  bar_.LayoutPropertyBar();
  EXPECT_FALSE(GetWindowLongPtrW(bar_.fontBox, GWL_STYLE) & WS_VISIBLE);
  bar_.currentTool = 8;
  bar_.LayoutPropertyBar();
  EXPECT_EQ(SendMessageW(bar_.fontBox, CB_GETCOUNT, 0, 0), count);
  // Picking a row reports its face.
  SendMessageW(bar_.fontBox, CB_SETCURSEL, 0, 0);
  // CB_SETCURSEL does not notify, so the selection change is passed on by hand; 1 stands for the
  // font box, 2 for the size box.
  bar_.OnComboCommand(1, CBN_SELCHANGE);
  ASSERT_FALSE(rec_.calls.empty());
  EXPECT_EQ(rec_.calls.back(), "font");
  EXPECT_NE(bar_.fontName, missing);
}

TEST_F(ToolbarTest, TheSizeBoxShowsTheSizeAndReportsAPickedPreset) {
  bar_.currentTool = 8;
  Size(1800);
  ASSERT_NE(bar_.sizeBox, nullptr);
  bar_.SetTextSize(24);
  bar_.SyncSizeBox(true);
  // The row is looked up by its text, so the test does not depend on where 24 stands among the
  // presets.
  const LRESULT row = SendMessageW(bar_.sizeBox, CB_GETCURSEL, 0, 0);
  ASSERT_GE(row, 0);
  wchar_t text[8] = {};
  SendMessageW(bar_.sizeBox, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"24");
  SendMessageW(bar_.sizeBox, CB_SETCURSEL, 0, 0);
  bar_.OnComboCommand(2, CBN_SELCHANGE);
  // The first preset is 8, and picking it updates the toolbar as well as telling the listener.
  EXPECT_EQ(bar_.textSize, 8);
  ASSERT_FALSE(rec_.calls.empty());
  EXPECT_EQ(rec_.calls.back(), "size 8");
}

}  // namespace

namespace {

TEST_F(ToolbarTest, EnterInTheSizeBoxTakesTheClampedNumberAndLettersPutTheSizeBack) {
  bar_.currentTool = 8;
  Size(1800);
  ASSERT_NE(bar_.sizeBox, nullptr);
  // Setting the size from code reports nothing, which is why the list expected below begins with
  // the first typed value.
  bar_.SetTextSize(16);
  bar_.SyncSizeBox(true);
  // The order matters: "abc" has to bring back 4, the size left by the case before it.
  const struct {
    const wchar_t* typed;
    int size;
    const wchar_t* shown;
  } cases[] = {{L"300", 200, L"200"}, {L"2", 4, L"4"}, {L"abc", 4, L"4"}, {L"24", 24, L"24"}};
  for (const auto& c : cases) {
    SetWindowTextW(bar_.sizeBox, c.typed);
    SendMessageW(bar_.sizeBox, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(bar_.textSize, c.size) << plat::WideToUtf8(c.typed);
    wchar_t shown[16] = {};
    GetWindowTextW(bar_.sizeBox, shown, 16);
    EXPECT_STREQ(shown, c.shown);
  }
  // Four entries give three reports, since the refused "abc" only restores the text.
  const std::vector<std::string> want = {"size 200", "size 4", "size 24"};
  EXPECT_EQ(rec_.calls, want);
  // Escape puts the size back without telling.
  SetWindowTextW(bar_.sizeBox, L"77");
  SendMessageW(bar_.sizeBox, WM_KEYDOWN, VK_ESCAPE, 0);
  wchar_t shown[16] = {};
  GetWindowTextW(bar_.sizeBox, shown, 16);
  EXPECT_STREQ(shown, L"24");
  EXPECT_EQ(rec_.calls.size(), 3u);
}

}  // namespace

namespace {

TEST_F(ToolbarTest, ExtremeDpisAndNarrowWidthsKeepEveryItemInsideTheStrip) {
  // Half and ten times the normal dpi, with widths down to 0, where hardly anything can be placed.
  for (int dpi : {48, 96, 960}) {
    for (int width : {720, 300, 40, 0}) {
      SCOPED_TRACE(std::to_string(dpi) + " " + std::to_string(width));
      Size(width, dpi);
      for (int i = 0; i < 27; ++i) {
        // Items without a place have no position to check.
        if (Empty(bar_.itemRects[i])) continue;
        EXPECT_GE(bar_.itemRects[i].left, 0);
        EXPECT_LE(bar_.itemRects[i].right, width);
      }
      for (int tool = 0; tool <= 14; ++tool) {
        const SPropBarLayout l = edtoolbar::LayoutWithRefit(Band(tool, dpi, width));
        // Even with no width at all the refit has to stop at the tool's last level: 5 for text, 2
        // for the others.
        EXPECT_LE(l.level, tool == 8 ? 5 : 2);
      }
    }
  }
}

}  // namespace
