// The print dialog: its answer through the test hook, and typing into it while it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/print/print.h"
#include "platform/window/up_down.h"
#include "tests/support/key_events.h"
#include "tests/support/qt_app.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"

using foundation::Lang;

namespace {

// Fixture that gives the tests a known print state. The dialog works on the one global State(), so
// a test can set options before RunShown, read them inside act while the dialog is up, and read
// them again once it has closed.
class PrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // The state outlives a test, so it is replaced here before the picture goes in. A test that
    // expects the starting values, such as margins of 15, would otherwise see what an earlier one
    // typed.
    output::printmgr::State() = output::printmgr::PrintState{};
    vrellcore::ImageData img;
    img.width = 300;
    img.height = 200;
    // Four bytes a pixel with no padding: 300 × 4 = 1200 bytes a row, and the buffer below holds
    // 200 such rows, zeroed.
    img.stride = 1200;
    img.pixels.reset(new std::uint8_t[1200 * 200]());
    output::printmgr::State().printSource = img;
    output::printmgr::State().previewLayoutWidth = 300;
    output::printmgr::State().previewLayoutHeight = 200;
  }
  // The bitmaps are deleted before the state is reset: the state carries the print bitmap's
  // handle, and the reset alone would drop it without deleting the object.
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    output::printmgr::DeletePreviewBitmap();
    output::printmgr::DeletePrintBitmap();
    output::printmgr::State() = output::printmgr::PrintState{};
  }
  // Runs the dialog shown, acting in it once, then closing it with Close.
  INT_PTR RunShown(const std::function<void(HWND)>& act) {
    // Lets act run for the first dialog shown and passes over a further call of the hook. It also
    // feeds the check at the end: if the dialog were not shown, the expectations inside act would
    // not run and the test would pass without having tested anything.
    bool ran = false;
    plat::SetDialogShownHook([&](HWND dialog) {
      if (ran) return;
      ran = true;
      act(dialog);
      // act may have closed the dialog itself, hence the window check. The click is sent as
      // IDCANCEL, which is why the callers expect that as the result of a normal run.
      if (IsWindow(dialog)) SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    const INT_PTR result = output::printmgr::RunPrintDialog(nullptr);
    // The hook's lambda refers to ran and act of this very call, so it has to be removed before
    // they go out of scope.
    plat::SetDialogShownHook(nullptr);
    EXPECT_TRUE(ran);
    return result;
  }
  // Reads at most 63 characters and the terminator; a longer text comes back cut off. The numbers
  // compared here are far shorter.
  static std::wstring Text(HWND dialog, int id) {
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return text;
  }
  // Stands for a user who types and then leaves the box. Setting the text alone drives the change
  // handling; the EN_KILLFOCUS sent by hand adds the second stage, in which the box shows the
  // value that was really taken.
  static void Type(HWND dialog, int id, const wchar_t* text) {
    SetDlgItemTextW(dialog, id, text);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
};

TEST_F(PrintDialog, OkWithATextSetsTheScaleAndTheDefaultPrinterIsChosen) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  // The part after the colon is the text the hook enters before it answers OK: 50 must arrive as
  // the scale percentage. No window callback is needed on this path.
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:50", 1);
  EXPECT_EQ(output::printmgr::RunPrintDialog(nullptr), IDOK);
  EXPECT_EQ(output::printmgr::State().current.scalePercent, 50);
  // SetUp left a fresh state, so the name found here was filled in by running the dialog.
  EXPECT_FALSE(output::printmgr::State().current.printerName.empty());
  const plat::TestDialog shown = plat::LastTestDialog();
  EXPECT_EQ(shown.caption, Lang("Print.Title"));
}

TEST_F(PrintDialog, TypedNumbersAreClampedAndShownAgainWhenTheBoxIsLeft) {
  EXPECT_EQ(RunShown([&](HWND dialog) {
              // Text set without leaving the box: the option is already clamped to 1. The next
              // step leaves the box too, and then its text turns from 0 into 1 as well.
              SetDlgItemTextW(dialog, output::printmgr::kScaleEdit, L"0");
              EXPECT_EQ(output::printmgr::State().current.scalePercent, 1);  // at once
              Type(dialog, output::printmgr::kScaleEdit, L"0");
              EXPECT_EQ(Text(dialog, output::printmgr::kScaleEdit), L"1");
              Type(dialog, output::printmgr::kMarginLeftEdit, L"150");
              EXPECT_EQ(output::printmgr::State().current.marginLeft, 99);
              EXPECT_EQ(Text(dialog, output::printmgr::kMarginLeftEdit), L"99");
              // Text without digits leaves the margin at 15 instead of making it 0, and leaving
              // the box puts the 15 back on show.
              Type(dialog, output::printmgr::kMarginTopEdit, L"abc");
              EXPECT_EQ(output::printmgr::State().current.marginTop, 15);
              EXPECT_EQ(Text(dialog, output::printmgr::kMarginTopEdit), L"15");
              // Twenty nines are more than a 64-bit integer holds, so the reading of the number
              // must cope with overflow. The result has to be the upper limit, 99, not a wrapped
              // or zero value.
              Type(dialog, output::printmgr::kCopiesEdit, L"99999999999999999999");
              EXPECT_EQ(output::printmgr::State().current.copies, 99);
              EXPECT_EQ(Text(dialog, output::printmgr::kCopiesEdit), L"99");
              // The check boxes and the reset button.
              SendDlgItemMessageW(dialog, output::printmgr::kRotateCheck, BM_CLICK, 0, 0);
              EXPECT_TRUE(output::printmgr::State().current.rotate);
              // By now the left margin and the copies are both 99 and the picture is turned, so
              // the values 15, 1 and false seen below can come from the reset alone.
              SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::printmgr::kResetButton, BN_CLICKED), 0);
              EXPECT_FALSE(output::printmgr::State().current.rotate);
              EXPECT_EQ(Text(dialog, output::printmgr::kMarginLeftEdit), L"15");
              EXPECT_EQ(output::printmgr::State().current.copies, 1);
              // Typed after the reset and followed by closing with IDCANCEL. The 40 is still there
              // afterwards, because options are written while the dialog is up and closing does
              // not roll them back.
              Type(dialog, output::printmgr::kMarginRightEdit, L"40");
            }),
            IDCANCEL);
  // Closed: the options hold what the dialog showed.
  EXPECT_EQ(output::printmgr::State().current.marginRight, 40);
}

TEST_F(PrintDialog, EachNumberEditHasArrowsWithinItsRangeThatStepTheOption) {
  EXPECT_EQ(RunShown([&](HWND dialog) {
              struct Case {
                int edit, spin, low, high, shown;
              } cases[] = {{output::printmgr::kScaleEdit, output::printmgr::kScaleSpin, 1, 500, 100},
                           {output::printmgr::kMarginLeftEdit, output::printmgr::kMarginLeftSpin, 0, 99, 15},
                           {output::printmgr::kMarginTopEdit, output::printmgr::kMarginTopSpin, 0, 99, 15},
                           {output::printmgr::kMarginRightEdit, output::printmgr::kMarginRightSpin, 0, 99, 15},
                           {output::printmgr::kMarginBottomEdit, output::printmgr::kMarginBottomSpin, 0, 99, 15},
                           {output::printmgr::kCopiesEdit, output::printmgr::kCopiesSpin, 1, 99, 1}};
              for (const Case& c : cases) {
                HWND spin = GetDlgItem(dialog, c.spin);
                // A failed ASSERT returns from the lambda, not from the test, so RunShown still
                // closes the dialog.
                ASSERT_NE(spin, nullptr) << c.spin;
                EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), GetDlgItem(dialog, c.edit));
                // Starts at -1, which is no expected limit, so a control that does not answer the
                // message fails the check, even where the lower limit is 0.
                int low = -1, high = -1;
                SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
                EXPECT_EQ(low, c.low) << c.spin;
                EXPECT_EQ(high, c.high) << c.spin;
                EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.shown) << c.spin;
                EXPECT_EQ(Text(dialog, c.edit), std::to_wstring(c.shown));
              }
              // The Up key in the scale box steps it and the option follows at once.
              testenv::SendToolkitKey(GetDlgItem(dialog, output::printmgr::kScaleEdit), testenv::kKeyUp,
                                      testenv::kNoModifier);
              EXPECT_EQ(Text(dialog, output::printmgr::kScaleEdit), L"101");
              EXPECT_EQ(output::printmgr::State().current.scalePercent, 101);
              // Typed past the range, the arrows go on from the clamp.
              SetDlgItemTextW(dialog, output::printmgr::kMarginLeftEdit, L"150");
              testenv::SendToolkitKey(GetDlgItem(dialog, output::printmgr::kMarginLeftEdit), testenv::kKeyUp,
                                      testenv::kNoModifier);
              // The box is never left here: the key itself must bring 150 back to the limit. 99 is
              // the top of the range, so the step up has nowhere further to go.
              EXPECT_EQ(Text(dialog, output::printmgr::kMarginLeftEdit), L"99");
              testenv::SendToolkitKey(GetDlgItem(dialog, output::printmgr::kCopiesEdit), testenv::kKeyDown,
                                      testenv::kNoModifier);
              // The same at the lower end: copies start at 1, the smallest value, and Down must
              // leave them there instead of reaching 0.
              EXPECT_EQ(Text(dialog, output::printmgr::kCopiesEdit), L"1");
              testenv::SendToolkitKey(GetDlgItem(dialog, output::printmgr::kMarginTopEdit), testenv::kKeyDown,
                                      testenv::kNoModifier);
              EXPECT_EQ(output::printmgr::State().current.marginTop, 14);
              // The edit gave the arrows room inside its right edge.
              RECT edit{}, arrows{};
              GetWindowRect(GetDlgItem(dialog, output::printmgr::kScaleEdit), &edit);
              GetWindowRect(GetDlgItem(dialog, output::printmgr::kScaleSpin), &arrows);
              // Both rectangles are in screen coordinates and a rectangle's right side is
              // exclusive, so equality means that the arrows begin exactly where the edit ends,
              // with neither gap nor overlap.
              EXPECT_EQ(edit.right, arrows.left);
              EXPECT_EQ(edit.top, arrows.top);
              EXPECT_GT(arrows.right, arrows.left);
            }),
            IDCANCEL);
  EXPECT_EQ(output::printmgr::State().current.scalePercent, 101);
  EXPECT_EQ(output::printmgr::State().current.marginLeft, 99);
}

TEST_F(PrintDialog, AStoredPrinterNoLongerInstalledGivesWayToTheFirstAndDropsItsSettings) {
  output::printmgr::State().current.printerName = L"a queue removed since";
  // The settings belong to the printer that is gone. They must be dropped with its name, or the
  // first printer in the list would be driven with another one's settings.
  output::printmgr::State().devMode.assign(220, 1);
  RunShown([&](HWND dialog) {
    EXPECT_EQ(SendDlgItemMessageW(dialog, output::printmgr::kPrinterCombo, CB_GETCURSEL, 0, 0), 0);
  });
  EXPECT_NE(output::printmgr::State().current.printerName, L"a queue removed since");
  EXPECT_TRUE(output::printmgr::State().devMode.empty());
}

TEST_F(PrintDialog, ChoosingTheSamePrinterAgainKeepsItsSettings) {
  RunShown([&](HWND dialog) {
    // Filled in once the dialog is up, because opening it picks a printer for the empty name and
    // may drop settings, as the test above shows. The notification is then sent without moving the
    // selection, so the handler has to notice that the printer is unchanged.
    output::printmgr::State().devMode.assign(220, 1);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::printmgr::kPrinterCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, output::printmgr::kPrinterCombo)));
    EXPECT_EQ(output::printmgr::State().devMode.size(), 220u);
  });
}

TEST_F(PrintDialog, ThePropertiesButtonKeepsTheDriverSettingsOnlyWhenConfirmed) {
  RunShown([&](HWND dialog) {
    {
      // The answer lives for its block, so the refusal is gone before the second block installs
      // the confirmation. Shown() makes sure the page setup dialog really came up; without it,
      // empty settings after a refusal would prove nothing.
      testenv::QtDialogAnswer answer("QPageSetupDialog", false);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::printmgr::kPropertiesButton, BN_CLICKED), 0);
      EXPECT_EQ(answer.Shown(), 1);
    }
    EXPECT_TRUE(output::printmgr::State().devMode.empty());
    {
      testenv::QtDialogAnswer answer("QPageSetupDialog", true);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(output::printmgr::kPropertiesButton, BN_CLICKED), 0);
      EXPECT_EQ(answer.Shown(), 1);
    }
    // ASSERT, since the checks that follow make sense with a complete DEVMODEW stored.
    ASSERT_EQ(output::printmgr::State().devMode.size(), sizeof(DEVMODEW));
    EXPECT_TRUE(output::printmgr::State().DevModeUsable());
    EXPECT_NEAR(output::printmgr::State().paperWidthMm, 210, 0.1);  // A4, the PDF printer's paper
  });
}

}  // namespace
