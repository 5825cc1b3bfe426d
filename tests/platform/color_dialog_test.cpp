// The colour dialog's headless answer: a colour chosen, a cancel, and a text that names no
// colour cancelling too; the request (initial colour and flags) is kept.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sys/color_dialog.h"
#include "platform/window/gdi.h"
#include "tests/support/qt_app.h"

namespace {

TEST(ColorDialog, TheHookAnswersWithAColourOrACancel) {
  testenv::EnsureQtApp();
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  struct Case {
    const char* answer;
    BOOL chosen;
    COLORREF result;
  } cases[] = {{"#102030", TRUE, RGB(0x10, 0x20, 0x30)},
               {"#A0b0C0", TRUE, RGB(0xA0, 0xB0, 0xC0)},
               {"cancel", FALSE, RGB(1, 2, 3)},
               {"#12345", FALSE, RGB(1, 2, 3)},
               {"#1234567", FALSE, RGB(1, 2, 3)},
               {"#12345g", FALSE, RGB(1, 2, 3)}};
  for (const Case& c : cases) {
    setenv("PELLAVO_TEST_COLOR_ANSWER", c.answer, 1);
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    EXPECT_EQ(ChooseColorW(&cc), c.chosen) << c.answer;
    EXPECT_EQ(cc.rgbResult, c.result) << c.answer;
    EXPECT_TRUE(plat::LastColorDialog().asked);
    EXPECT_EQ(plat::LastColorDialog().initial, RGB(1, 2, 3));
    EXPECT_EQ(plat::LastColorDialog().flags, CC_RGBINIT | CC_FULLOPEN);
  }
  EXPECT_FALSE(ChooseColorW(nullptr));
}

}  // namespace
