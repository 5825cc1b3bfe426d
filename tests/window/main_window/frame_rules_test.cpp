// Rules of the captionless frame, the caption text and the exit stall that need no window.
#include <gtest/gtest.h>

#include "platform/window/messages.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/mw/mw_caption_format.h"
#include "viewer/window/mw/mw_hit_test.h"

namespace {

using app::AppContext;
using window::FrameHitFacts;
using window::HitTestFrameAt;

// A point in the client area with the title button under it, -1 for none, and the expected answer.
// Button 13 gives HTMAXBUTTON, while 12 is plain client area.
struct HitCase {
  int dpi;
  int x, y;
  int titleButton;
  LRESULT expected;
};

// An 800 x 600 client. At 96 DPI the border a is 8 and the top strip s 2; at 144 DPI 12 and 3.
TEST(FrameHitTest, BordersCornersAndTitleButtonsAtTwoDpis) {
  // At 96 DPI the left border covers x 0 to 7, the right one starts at 800 - 8 = 792 and the
  // bottom one at 592, so the rows sit on both sides of these edges. Over a title button only the
  // top strip still resizes: y 1 gives HTTOP, y 2 the button. The last row shows that the maximise
  // button also wins over the right border.
  const HitCase cases[] = {
      {96, 0, 0, -1, HTTOPLEFT},        {96, 7, 7, -1, HTTOPLEFT},      {96, 8, 7, -1, HTTOP},
      {96, 792, 0, -1, HTTOPRIGHT},     {96, 791, 0, -1, HTTOP},        {96, 0, 300, -1, HTLEFT},
      {96, 0, 592, -1, HTBOTTOMLEFT},   {96, 799, 300, -1, HTRIGHT},    {96, 799, 599, -1, HTBOTTOMRIGHT},
      {96, 400, 599, -1, HTBOTTOM},     {96, 400, 592, -1, HTBOTTOM},   {96, 400, 591, -1, HTCLIENT},
      {96, 400, 300, -1, HTCLIENT},     {96, 760, 1, 13, HTTOP},        {96, 760, 2, 13, HTMAXBUTTON},
      {96, 740, 5, 12, HTCLIENT},       {96, 740, 1, 12, HTTOP},        {96, 400, 300, 13, HTMAXBUTTON},
      {144, 11, 11, -1, HTTOPLEFT},     {144, 12, 11, -1, HTTOP},       {144, 12, 12, -1, HTCLIENT},
      {144, 788, 300, -1, HTRIGHT},     {144, 787, 300, -1, HTCLIENT},  {144, 0, 588, -1, HTBOTTOMLEFT},
      {144, 400, 587, -1, HTCLIENT},    {144, 760, 2, 13, HTTOP},       {144, 760, 3, 13, HTMAXBUTTON},
      {144, 740, 3, 12, HTCLIENT},      {144, 799, 3, 13, HTMAXBUTTON},
  };
  for (const HitCase& c : cases) {
    FrameHitFacts f;
    f.x = c.x;
    f.y = c.y;
    f.width = 800;
    f.height = 600;
    f.dpi = c.dpi;
    f.titleButton = c.titleButton;
    EXPECT_EQ(HitTestFrameAt(f), c.expected) << "dpi " << c.dpi << " at " << c.x << "," << c.y;
  }
  EXPECT_EQ(window::ResizeBorder(96), 8);
  // The border grows with the DPI: 8 * 144 / 96 = 12. At 48 DPI the same sum gives 4, which is
  // raised to 8.
  EXPECT_EQ(window::ResizeBorder(144), 12);
  EXPECT_EQ(window::ResizeBorder(48), 8);  // never thinner than 8
  EXPECT_EQ(window::TopResizeStrip(96), 2);
  EXPECT_EQ(window::TopResizeStrip(192), 4);
}

TEST(FrameHitTest, FramedMaximisedAndForeignAnswers) {
  // The same facts are changed step by step, so each expectation depends on the fields left from
  // the steps before; the order of these blocks matters.
  FrameHitFacts f;
  f.width = 800;
  f.height = 600;
  f.framed = true;
  EXPECT_EQ(HitTestFrameAt(f), HTCLIENT);  // the frame owns sizing
  f.framed = false;
  f.fullscreenOrMaximized = true;  // a maximised window has no borders, only the button
  EXPECT_EQ(HitTestFrameAt(f), HTCLIENT);
  f.titleButton = window::kTitleButtonMaximize;
  EXPECT_EQ(HitTestFrameAt(f), HTMAXBUTTON);
  f.fullscreenOrMaximized = false;
  f.titleButton = -1;
  f.defaultAnswer = HTCAPTION;  // an answer of the default processing other than client stands
  EXPECT_EQ(HitTestFrameAt(f), HTCAPTION);
}

TEST(FrameHitTest, ScrollingFilmStripKeepsItsInnerBorderPixels) {
  FrameHitFacts f;
  f.width = 800;
  f.height = 600;
  // Value 1 is the strip at the right edge, value 2 further down the one at the bottom.
  f.scrollingStrip = 1;
  f.stripTop = 40;
  // Normally x 792 to 799 would be the right border. Beside the strip only 798 and 799 remain for
  // resizing, so 795 goes to the strip.
  f.x = 795;
  f.y = 300;
  EXPECT_EQ(HitTestFrameAt(f), HTCLIENT);
  f.x = 798;  // the outer s pixels stay the border
  EXPECT_EQ(HitTestFrameAt(f), HTRIGHT);
  f.x = 795;
  f.y = 20;  // above the strip
  EXPECT_EQ(HitTestFrameAt(f), HTRIGHT);
  f.scrollingStrip = 2;
  f.x = 400;
  // The same rule turned by 90 degrees: of the bottom border from 592 on, only 598 and 599 still
  // resize.
  f.y = 595;
  EXPECT_EQ(HitTestFrameAt(f), HTCLIENT);
  f.y = 598;
  EXPECT_EQ(HitTestFrameAt(f), HTBOTTOM);
}

TEST(CaptionFormat, PositionDimensionsAndSuffix) {
  window::CaptionFacts f;
  f.base = L"name.jpg";
  // The index counts from 0 and the caption from 1, so 2 of 12 reads [3/12].
  f.index = 2;
  f.count = 12;
  f.width = 4000;
  f.height = 3000;
  f.suffix = L"Pellavo";
  f.showDims = true;
  EXPECT_EQ(window::FormatCaption(f), L"name.jpg [3/12] (4000x3000) - Pellavo");
  f.showDims = false;
  EXPECT_EQ(window::FormatCaption(f), L"name.jpg [3/12] - Pellavo");
  // A negative index drops the position block but not the dimensions, which depend on showDims
  // alone.
  f.index = -1;
  EXPECT_EQ(window::FormatCaption(f), L"name.jpg - Pellavo");
  f.showDims = true;
  EXPECT_EQ(window::FormatCaption(f), L"name.jpg (4000x3000) - Pellavo");
  // A base of 600 characters already exceeds the limit, so the dimensions and the suffix are lost
  // entirely.
  f.base.assign(600, L'x');
  EXPECT_EQ(window::FormatCaption(f).size(), 511u);  // cut to the caption buffer
}

TEST(CaptionFormat, DisplayNameOfFilesAndArchiveEntries) {
  AppContext ctx;
  // A plain file is shown with its parent folder, and one in the root by its name alone. For an
  // archive entry the folders before the archive go, but the path inside it stays whole.
  EXPECT_EQ(window::TitleDisplayName(ctx, L"/pics/a/b.png"), L"a/b.png");
  EXPECT_EQ(window::TitleDisplayName(ctx, L"/b.png"), L"b.png");
  EXPECT_EQ(window::TitleDisplayName(ctx, L"C:\\a\\b.zip::x/y.jpg"), L"b.zip::x/y.jpg");
  EXPECT_EQ(window::TitleDisplayName(ctx, L"::x.jpg"), L"::x.jpg");
  EXPECT_EQ(window::TitleDisplayName(ctx, L"b.png"), L"b.png");
  EXPECT_EQ(window::TitleDisplayName(ctx, L""), L"");
}

TEST(ExitStall, OnlyOneToSixHundredThousandMilliseconds) {
  struct {
    const char* text;
    // The expected 0 stands for no stall, which is also the answer to unusable text. The length
    // counts as well as the value: 250 padded to 15 characters is accepted, padded to 16 it is
    // refused.
    int stall;
  } cases[] = {{nullptr, 0},   {"", 0},         {"0", 0},       {"1", 1},    {"600000", 600000}, {"600001", 0},
               {"12a", 0},     {"-5", 0},       {"000000000000250", 250},  {"0000000000000250", 0}};
  for (const auto& c : cases) EXPECT_EQ(window::ParseExitJoinStall(c.text), c.stall) << (c.text ? c.text : "null");
}

}  // namespace

#include "viewer/region/region_tools.h"

namespace {

TEST(SizeEditDigits, SevenScriptsBecomeAsciiAndTheEighthIsRefused) {
  const struct {
    wchar_t c;
    // The digit is the distance from the script's zero, as in 0x0663 - 0x0660 = 3. The refused
    // rows include close neighbours: '/' comes just before '0', and 0xFF1A just after the
    // fullwidth 9.
    int digit;
  } cases[] = {{L'7', 7}, {0x0663, 3}, {0x06F9, 9}, {0x0966, 0}, {0x09EF, 9}, {0x0E55, 5}, {0xFF18, 8},
               {L'a', -1}, {0x0670, -1}, {0xFF1A, -1}, {L'/', -1}};
  for (const auto& c : cases) EXPECT_EQ(window::AsciiDigitOf(c.c), c.digit) << static_cast<int>(c.c);

  region::search::SizeEdit edit;
  edit.field = 0;
  edit.text = L"12";
  // The caret stands between 1 and 2, so the digit goes in there and the caret moves behind it.
  edit.caret = 1;
  EXPECT_TRUE(window::InsertSizeEditDigit(edit, 0xFF15));  // fullwidth 5 at the caret
  EXPECT_EQ(edit.text, L"152");
  EXPECT_EQ(edit.caret, 2);
  EXPECT_FALSE(window::InsertSizeEditDigit(edit, L'x'));
  // Holds for one digit only: the insertion clears the flag, so the nines below are added after
  // the 4 instead of replacing it.
  edit.replaceAll = true;
  EXPECT_TRUE(window::InsertSizeEditDigit(edit, 0x0664));  // Arabic-Indic 4 replaces everything
  EXPECT_EQ(edit.text, L"4");
  EXPECT_EQ(edit.caret, 1);
  EXPECT_FALSE(edit.replaceAll);
  // Six nines after the 4 fill the field to its limit of seven digits.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(window::InsertSizeEditDigit(edit, L'9'));
  EXPECT_EQ(edit.text, L"4999999");
  EXPECT_FALSE(window::InsertSizeEditDigit(edit, L'1'));  // the eighth digit is ignored
  EXPECT_EQ(edit.text, L"4999999");
}

}  // namespace
