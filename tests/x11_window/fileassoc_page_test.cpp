// The options dialog's file-types page as a person sees and uses it, with clicks from the X
// server: a group's rows start at the list's left edge under their header, so the extension
// column has the room its width gives (no tree indentation eats it), and a click on a group's
// header folds its rows away and a second click brings them back.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/list_view.h"
#include "tests/x11_window/x11_window_fixture.h"

namespace {

constexpr int kAssocList = 2301;

// The first row's rectangle in the list's client area; false while the row is not shown.
bool FirstRow(HWND list, RECT& row) {
  row = RECT{};
  row.left = LVIR_BOUNDS;
  return SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) != 0;
}

using FileTypesPageByHand = x11win::X11ViewerWindowTest;

TEST_F(FileTypesPageByHand, GroupRowsStartAtTheLeftEdgeAndTheHeaderFoldsThem) {
  const std::string dir = testwin::MakeJpegFolder("x11assocpics", 1);
  OpenAndSettle(dir, 1);
  ASSERT_TRUE(OnOptionsPage(L"fileassoc", [&](HWND dialog, HWND page) {
    HWND list = GetDlgItem(page, kAssocList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(x11win::Cell(list, 0, 0), L".jpg");
    RECT row{};
    ASSERT_TRUE(FirstRow(list, row));
    const int height = static_cast<int>(row.bottom - row.top);
    ASSERT_GT(height, 0);
    // The row's first cell begins at the list's left edge (inside its border), as the header
    // does: not a tree's one or two steps in.
    EXPECT_LT(row.left, height / 2);
    // The group header is the line just above the first row.
    POINT header{row.left + 3 * height, row.top - height / 2};
    ClientToScreen(list, &header);
    const std::string click =
        "mousemove " + std::to_string(header.x) + " " + std::to_string(header.y) + " sleep 0.1 click 1";
    Xdotool(click);
    EXPECT_FALSE(FirstRow(list, row)) << "the first group's rows stay shown after a click on its header";
    Xdotool("sleep 0.6 " + click);
    ASSERT_TRUE(FirstRow(list, row)) << "a second click on the header does not bring the rows back";
    EXPECT_LT(row.left, height / 2);
    Click(GetDlgItem(dialog, IDCANCEL));
  }));
}

}  // namespace
