// A language switch reaching the explorer frame: its chrome's controls get a fresh font at the
// frame's DPI (the old one deleted), its labels and all seven menus are refreshed, its details
// view gets the DPI when the pane has its views. The frame, its chrome and the details view are
// the real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"

using foundation::DpiForWindow;

namespace {

using ExplorerRelocalize = testwin::ViewerWindowTest;
using explorer::Chrome;

TEST_F(ExplorerRelocalize, TheFrameGetsAFreshFontLabelsMenusAndLayout) {
  struct Case {
    const char* what;
    bool pane;
  } const cases[] = {{"explorer list shown", true}, {"no explorer list", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(explorer::CreateFrame(*ctx));
    HWND frame = ctx->attach.frameHwnd;
    auto& chrome = Chrome();
    ASSERT_EQ(chrome.frame, frame);
    const HFONT previous = chrome.font;
    ASSERT_NE(previous, nullptr);
    // The pane's grid stands for the pane: its window field alone tells that the pane exists.
    explorer::Grid().window = c.pane ? hwnd : nullptr;
    explorer::Details().dpi = 0;
    SendMessageW(hwnd, window::kMsgRelocalize, 0, 0);
    explorer::Grid().window = nullptr;
    EXPECT_TRUE(chrome.relabelled);
    // The new font is the frame's UI font at its DPI; the old one is gone.
    ASSERT_NE(chrome.font, nullptr);
    EXPECT_NE(chrome.font, previous);
    const HFONT expected = explorer::CreateUiFont(chrome.dpi);
    LOGFONTW asked{}, got{};
    ASSERT_NE(GetObjectW(expected, sizeof asked, &asked), 0);
    ASSERT_NE(GetObjectW(chrome.font, sizeof got, &got), 0);
    EXPECT_EQ(got.lfHeight, asked.lfHeight);
    EXPECT_EQ(std::wstring(got.lfFaceName), std::wstring(asked.lfFaceName));
    DeleteObject(expected);
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(previous, sizeof lf, &lf), 0);
    // Every menu-bar popup was filled once (favourites are the pane's).
    for (int i : {0, 1, 2, 3, 5, 6}) EXPECT_GT(GetMenuItemCount(chrome.popups[i]), 0) << i;
    // The details view took the DPI (it has no control here, so only its field).
    EXPECT_EQ(explorer::Details().dpi, c.pane ? DpiForWindow(frame) : 0u);
    DestroyWindow(frame);
  }
}

TEST_F(ExplorerRelocalize, WithoutAFrameNothingOfTheFrameIsCalled) {
  explorer::Details().dpi = 0;
  SendMessageW(hwnd, window::kMsgRelocalize, 0, 0);
  EXPECT_EQ(explorer::Details().dpi, 0u);
  EXPECT_EQ(Chrome().frame, nullptr);
}

}  // namespace
