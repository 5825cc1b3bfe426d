// The selection's numeric size editor: its range and resize rules as case tables, and over the
// program's own window the keys and characters a person types (the toolkit's key events through
// the window's own translation): other scripts' digits, the eighth digit, an out-of-range value, Tab,
// the steps, Esc and a command key while the editor is open; a double click on a number, and the
// red box with the range above it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/support/key_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_input.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"

using foundation::Lang;

using namespace region::search;

namespace {

TEST(SizeEditRules, TheRangeCoversEightDecodedPixelsUpToTheBounds) {
  const struct {
    float source, decoded, bounds;
    bool ok;
    int min, max;
  } cases[] = {
      {4000, 1000, 4000, true, 32, 4000},  // shown reduced by four
      {100, 100, 100, true, 8, 100},
      {10, 1000, 10, true, 1, 10},  // decoded larger than the source: at least one pixel
      {3000, 750, 1499.6f, true, 32, 1500},  // a comic part's bounds
      {4000, 0, 4000, false, 0, 0},
  };
  for (const auto& c : cases) {
    int min = 0, max = 0;
    EXPECT_EQ(SizeRangeOf(c.source, c.decoded, c.bounds, &min, &max), c.ok) << c.source << "/" << c.decoded;
    // On a refusal the two outputs are left unchecked; the return value alone tells the caller.
    if (!c.ok) continue;
    EXPECT_EQ(min, c.min) << c.source << "/" << c.decoded;
    EXPECT_EQ(max, c.max) << c.source << "/" << c.decoded;
  }
}

// The sign picks the edge that stays: +1 keeps the near edge and moves the far one, -1 the
// reverse. A span that would leave 0..1000 is shifted whole, not cut: 900 + 300 = 1200 passes the
// bound, so the result is 700..1000 with pushed set; mirrored, 60 - 300 = -240 becomes 0..300.
TEST(SizeEditRules, AResizeKeepsTheScreenLeadingEdgeAndIsPushedInside) {
  const struct {
    const char* name;
    int nearEdge, farEdge, sign, value;
    int wantNear, wantFar;
    bool pushed;
  } cases[] = {
      {"straight axis grows to the right", 100, 200, +1, 150, 100, 250, false},
      {"mirrored axis keeps the image's far edge", 100, 200, -1, 150, 50, 200, false},
      {"straight axis pushed back from the bound", 900, 950, +1, 300, 700, 1000, true},
      {"mirrored axis pushed back from zero", 20, 60, -1, 300, 0, 300, true},
      {"shrinking never pushes", 100, 600, -1, 32, 568, 600, false},
  };
  for (const auto& c : cases) {
    const Span s = SizedSpan(c.nearEdge, c.farEdge, 0, 1000, c.sign, c.value);
    EXPECT_EQ(s.nearEdge, c.wantNear) << c.name;
    EXPECT_EQ(s.farEdge, c.wantFar) << c.name;
    EXPECT_EQ(s.pushed, c.pushed) << c.name;
    // The length equals the requested value even when the span was pushed, so a push changes the
    // position and not the size.
    EXPECT_EQ(s.farEdge - s.nearEdge, c.value) << c.name;
  }
}

// Formatting clamps to 0..9999999, the seven digits the editor can hold. Parsing gives -1 for an
// empty text, which keeps it apart from a typed zero, and ignores leading zeros.
TEST(SizeEditRules, ValuesAreWholeDigitTexts) {
  EXPECT_EQ(FormatSizeValue(-5), L"0");
  EXPECT_EQ(FormatSizeValue(123456789), L"9999999");
  EXPECT_EQ(FormatSizeValue(4000), L"4000");
  EXPECT_EQ(ParseSizeText(L""), -1);
  EXPECT_EQ(ParseSizeText(L"0040"), 40);
}

// Opens a 4000x3000 picture that the window shows reduced and puts a selection in adjust mode
// around the middle of the client area. The tests then drive the editor through clicks and toolkit
// keys, and read the outcome from the shared Region() state and from the log.
class SizeEditWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be looked
    // for here before the engine starts.
    if (HasFatalFailure()) return;
    StartEngine();
    dir = testenv::MakeTempDir("size-edit");
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "convert is missing: install the Debian package imagemagick";
    ASSERT_EQ(std::system(("convert -size 4000x3000 gradient:yellow-navy " + dir + "/big.jpg").c_str()), 0);
    const std::wstring path = testfiles::W(dir + "/big.jpg");
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
    decodedW = static_cast<int>(ctx->shown.shownImage.width);
    ASSERT_GT(decodedW, 0);
    // The reduction puts the least width above eight source pixels, so the range differs from that
    // of a picture decoded at full size.
    ASSERT_LT(decodedW, 4000) << "the window shows the picture reduced";
    RECT rc{};
    GetClientRect(hwnd, &rc);
    EnterAdjust(*ctx, rc.right / 2 - 100, rc.bottom / 2 - 80, rc.right / 2 + 100, rc.bottom / 2 + 80);
    ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  }
  void TearDown() override {
    CancelSelection(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }

  // The predicate never holds, so the pump handles messages for the whole 20 ms and the key's
  // effects are in place before the next check.
  void Key(int key, int mods = testenv::kNoModifier, int text = 0) {
    testenv::SendToolkitKey(hwnd, key, mods, text);
    testwin::Pump([] { return false; }, std::chrono::milliseconds(20));
  }
  void Type(const std::u32string& digits) {
    // A digit outside ASCII is sent with the key code of '0' and its real character as the text.
    // An editor that read the key code would enter 0 for a fullwidth 4, so these tests fail unless
    // the character is used.
    for (char32_t c : digits) Key(c < 0x80 ? static_cast<int>(c) : '0', testenv::kNoModifier, static_cast<int>(c));
  }
  // Integer division rounded up: with 1500 decoded pixels, (32000 + 1499) / 1500 gives 22, where
  // plain division would give 21, a width of less than eight decoded pixels.
  int MinWidth() const { return (8 * 4000 + decodedW - 1) / decodedW; }
  int SelWidth() const { return static_cast<int>(Region().sel.right - Region().sel.left); }
  int SelHeight() const { return static_cast<int>(Region().sel.bottom - Region().sel.top); }

  std::string dir;
  int decodedW = 0;
};

TEST_F(SizeEditWindow, TypedDigitsOfAnyScriptResizeWithinTheRange) {
  {
    LogCapture log;
    // Box 0 is the width and box 1 the height, the same numbers that edit.field holds.
    ClickSizeBox(*ctx, 0);
    ASSERT_TRUE(IsSizeEditOpen(*ctx));
    EXPECT_TRUE(log.Has("size-edit open field=w value=" + std::to_string(SelWidth()) +
                        " range=" + std::to_string(MinWidth()) + "..4000 map=x+y+ via=click"))
        << log.Text();
    EXPECT_TRUE(log.Has("imeCtx=0"));
  }
  EXPECT_EQ(ctx->notification.toastText, Lang("Region.SizeEditHint"));
  EXPECT_EQ(ImmGetContext(hwnd), nullptr) << "keys arrive as plain characters";

  // Below the minimum: the error shows on Enter and the editor stays.
  const int before = SelWidth();
  {
    LogCapture log;
    Type(std::u32string(1, U'1'));  // the first digit replaces the whole text
    EXPECT_EQ(Region().edit.text, L"1");
    Key(testenv::kKeyReturn);
    EXPECT_TRUE(IsSizeEditOpen(*ctx));
    EXPECT_TRUE(Region().editError);
    EXPECT_TRUE(log.Has("size-edit error field=w value=1 range=" + std::to_string(MinWidth()) + "..4000 why=enter"))
        << log.Text();
  }
  // A refused Enter leaves the selection as it was.
  EXPECT_EQ(SelWidth(), before);

  // Fullwidth and Arabic-Indic digits enter as ASCII; an eighth digit is dropped.
  Key(testenv::kKeyBackspace);
  Type(U"\uFF14\u0660\u0669");  // 4, 0, 9
  EXPECT_EQ(Region().edit.text, L"409");
  EXPECT_FALSE(Region().editError);
  {
    LogCapture log;
    // Added to 409, the 1 makes 4091, already above 4000, so the error turns on there. 2, 3 and 4
    // follow with the error still on and log nothing more; the 5 would be the eighth digit and is
    // dropped.
    Type(U"12345");
    EXPECT_EQ(Region().edit.text, L"4091234") << "seven digits at most";
    EXPECT_TRUE(Region().editError) << "above the maximum shows at once";
    // Logged once, when the error turns on.
    EXPECT_EQ(log.Count("size-edit error field=w value=4091 range=" + std::to_string(MinWidth()) +
                        "..4000 why=type"), 1u) << log.Text();
    EXPECT_EQ(log.Count("why=type"), 1u);
  }
  // Four Backspaces take off 1234 and leave 409, back inside the range, so that Enter can apply
  // it.
  for (int i = 0; i < 4; ++i) Key(testenv::kKeyBackspace);
  EXPECT_EQ(Region().edit.text, L"409");
  {
    LogCapture log;
    Key(testenv::kKeyReturn);
    EXPECT_FALSE(IsSizeEditOpen(*ctx));
    EXPECT_TRUE(log.Has("size-edit close field=w why=enter result=apply")) << log.Text();
  }
  EXPECT_EQ(SelWidth(), 409);
  EXPECT_NE(ImmGetContext(hwnd), nullptr) << "the input method is given back";
}

TEST_F(SizeEditWindow, TabStepsAndEscRestoreTheRectangleOfTheOpening) {
  // Esc goes back to this rectangle, not to the one at the last switch of box: the width of 300
  // applied by Tab is undone along with the height steps.
  const SelRect opened = Region().sel;
  ClickSizeBox(*ctx, 0);
  ASSERT_TRUE(IsSizeEditOpen(*ctx));
  Type(U"300");
  {
    LogCapture log;
    Key(testenv::kKeyTab);
    EXPECT_TRUE(log.Has("size-edit apply field=w value=300 why=tab")) << log.Text();
    EXPECT_TRUE(log.Has("size-edit switch from=w to=h via=tab"));
  }
  EXPECT_EQ(SelWidth(), 300);
  EXPECT_EQ(Region().edit.field, 1);
  const int height = SelHeight();
  // Steps change the selection at once, without Enter: one pixel for an arrow, ten with Shift,
  // hence height + 1, + 11 and + 10.
  Key(testenv::kKeyUp);
  EXPECT_EQ(SelHeight(), height + 1);
  Key(testenv::kKeyUp, testenv::kShift);
  EXPECT_EQ(SelHeight(), height + 11);
  Key(testenv::kKeyDown);
  EXPECT_EQ(SelHeight(), height + 10);
  EXPECT_EQ(Region().edit.text, std::to_wstring(height + 10));
  // A command key does nothing while the editor is open.
  const std::uint32_t jobs = Region().cropIdCounter;
  {
    LogCapture log;
    Key('C', testenv::kControl);
    EXPECT_TRUE(log.Has("size-edit key vk=67 mods=1 swallowed")) << log.Text();
  }
  // The crop id counter is the witness that Ctrl+C took no new id.
  EXPECT_EQ(Region().cropIdCounter, jobs);
  EXPECT_TRUE(IsSizeEditOpen(*ctx));
  {
    LogCapture log;
    Key(testenv::kKeyEscape);
    EXPECT_TRUE(log.Has("size-edit close field=h why=esc result=revert")) << log.Text();
  }
  EXPECT_FALSE(IsSizeEditOpen(*ctx));
  EXPECT_EQ(State(*ctx), RegionMode::Adjust) << "Esc closes the editor only";
  EXPECT_EQ(Region().sel.left, opened.left);
  EXPECT_EQ(Region().sel.top, opened.top);
  EXPECT_EQ(Region().sel.right, opened.right);
  EXPECT_EQ(Region().sel.bottom, opened.bottom);
}

TEST_F(SizeEditWindow, StepsStopAtTheBoundsAndAClickSwitchesTheBox) {
  ClickSizeBox(*ctx, 1);
  ASSERT_EQ(Region().edit.field, 1);
  Type(U"2999");
  // Enter applies 2999 and closes the editor, so the box must be clicked again before stepping.
  // The selection began below the picture's top, so this height has already pushed it to 1..3000.
  Key(testenv::kKeyReturn);
  ClickSizeBox(*ctx, 1);
  {
    LogCapture log;
    // The first press can only go from 2999 to 3000; from a top of 1 that would end at 3001, so
    // the rectangle is pushed to 0..3000. The other two presses have no room left and share one
    // log line.
    for (int i = 0; i < 3; ++i) Key(testenv::kKeyUp, testenv::kShift);
    EXPECT_EQ(SelHeight(), 3000);
    EXPECT_EQ(log.Count("size-edit step ignored why=clamped field=h value=3000 range="), 1u) << log.Text();
    EXPECT_TRUE(log.Has("pushed=1")) << "the rectangle is pushed back inside the picture";
  }
  EXPECT_EQ(Region().sel.bottom, 3000);
  {
    LogCapture log;
    ClickSizeBox(*ctx, 0);
    EXPECT_TRUE(log.Has("size-edit switch from=h to=w via=click"));
  }
  EXPECT_EQ(Region().edit.field, 0);
  // After a switch the next digit replaces the whole text, as it does after opening.
  EXPECT_TRUE(Region().edit.replaceAll);
  CloseSizeEdit(*ctx, 2, "cancel", "-");
  EXPECT_FALSE(IsSizeEditOpen(*ctx));
}

}  // namespace

namespace {

class SizeEditClicks : public SizeEditWindow {
 protected:
  testenv::PngImage Frame() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    // An old frame would satisfy the wait below at once, so it is removed before the window is
    // asked for a new one.
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    // The file is polled until it reads as an image. If it never does, the result is a null image,
    // which the caller has to check.
    testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
    return testenv::ReadPng(frame);
  }
};

TEST_F(SizeEditClicks, ADoubleClickOnANumberOpensTheBoxItWasAimedAt) {
  // Taken before the first click, because opening the editor can move the boxes. The click point
  // is the centre of the width's box in this layout.
  const HitLayout seen = SnapshotHitLayout(*ctx);
  ASSERT_TRUE(seen.boxesValid);
  const int x = static_cast<int>((seen.boxes[0][0] + seen.boxes[0][2]) / 2);
  const int y = static_cast<int>((seen.boxes[0][1] + seen.boxes[0][3]) / 2);
  LogCapture log;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  ASSERT_TRUE(IsSizeEditOpen(*ctx));
  EXPECT_EQ(Region().edit.field, 0);
  const bool moved = HitLayoutDiffers(seen, SnapshotHitLayout(*ctx));
  // Where opening moved the boxes, the layout the user saw is kept for the second click.
  EXPECT_EQ(log.Has("size-edit stale-snap keep at=(" + std::to_string(x) + "," + std::to_string(y)), moved);
  // Windows sends a double click as down, up, double click, up. The editor is thus already open
  // here, and the same point may now lie over something else; the click must still count for the
  // width's box.
  SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_TRUE(IsSizeEditOpen(*ctx));
  EXPECT_EQ(Region().edit.field, 0) << "still the width's box";
  if (moved) EXPECT_TRUE(log.Has("size-edit stale-click why=dblclk snap=box-w")) << log.Text();
}

TEST_F(SizeEditClicks, AValueOutOfRangeTurnsTheBoxRedWithTheRangeAboveIt) {
  ClickSizeBox(*ctx, 0);
  ASSERT_TRUE(IsSizeEditOpen(*ctx));
  // One below the least width the shown reduction allows.
  for (char c : std::to_string(MinWidth() - 1)) Key(c, testenv::kNoModifier, c);
  LogCapture log;
  Key(testenv::kKeyReturn);
  ASSERT_TRUE(Region().editError);
  const testenv::PngImage frame = Frame();
  ASSERT_FALSE(frame.IsNull());
  EXPECT_TRUE(log.Has("size-edit errhint at=")) << log.Text();
  BarLayout bar;
  ASSERT_TRUE(LayoutBar(*ctx, &bar));
  SizeRowLayout row;
  ASSERT_TRUE(LayoutSizeBoxes(*ctx, bar, &row));
  // The red border of the edited box.
  const std::uint32_t p = frame.Pixel(static_cast<int>((row.firstBox.left + row.firstBox.right) / 2),
                                      static_cast<int>(row.firstBox.top));
  // Loose channel limits tell red from other colours without fixing the exact shade.
  EXPECT_GT(testenv::Red(p), 150);
  EXPECT_LT(testenv::Green(p), 130);
  // The hint box sits above the box (or below the panel), with the range's text.
  EXPECT_GE(Region().lastErrorPlacement, 1);
  const float* e = Region().lastErrorBox;
  const std::uint32_t border = frame.Pixel(static_cast<int>((e[0] + e[2]) / 2), static_cast<int>(e[1]));
  EXPECT_GT(testenv::Red(border), 150);
  // The range the hint was laid out for must be the one that refused the value.
  EXPECT_EQ(Region().errorLayoutRange[0], MinWidth());
  EXPECT_EQ(Region().errorLayoutRange[1], 4000);
  Key('4', testenv::kNoModifier, '4');
  Key('0', testenv::kNoModifier, '0');
}

}  // namespace
