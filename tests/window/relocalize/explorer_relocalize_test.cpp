// A language switch reaching the explorer frame: its chrome's controls get a fresh font at the
// frame's DPI (the old one deleted), its labels and all seven menus are refreshed, its details
// view gets the DPI, then its chrome and layout. The frame and its chrome are the real ones; the
// chrome's font exchange, its menus and the pane's entries are recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/gdi.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/views/menu_state.h"

namespace {

struct FrameDouble {
  bool armed = false;
  std::vector<std::string> calls;
  HFONT installed = nullptr;
  HWND controls[5] = {};
  int controlCount = 5;
} d;

HFONT MakeFont() {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  return CreateFontIndirectW(&lf);
}

std::vector<std::pair<HWND, WPARAM>> g_fontsSet;
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETFONT) g_fontsSet.push_back({hwnd, wParam});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace explorerframe {
int ChromeFontWindows(AppContext&, HWND (&out)[5]) {
  for (int i = 0; i < 5; ++i) out[i] = d.controls[i];
  return d.controlCount;
}
HFONT ExchangeChromeFont(HFONT font) {
  d.calls.push_back("exchange");
  const HFONT old = d.installed;
  d.installed = font;
  return old;
}
void PrepareMenuPopup(unsigned popup, const MenuState&, AppContext* ctx) {
  d.calls.push_back("popup " + std::to_string(popup) + (ctx ? "" : " no-context"));
}
}  // namespace explorerframe

namespace pex {
void ExpDetailsView::SetDpi(int dpi) { d.calls.push_back("details " + std::to_string(dpi)); }
}  // namespace pex

namespace {

using ExplorerRelocalize = testwin::ViewerWindowTest;

TEST_F(ExplorerRelocalize, TheFrameGetsAFreshFontLabelsMenusAndLayout) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ControlProc;
  wc.lpszClassName = L"PellavoRelocalizeControl";
  RegisterClassExW(&wc);
  for (HWND& c : d.controls)
    c = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
  const std::string withPane[] = {"exchange", "popup 0", "popup 1", "popup 2", "popup 3", "popup 4",
                                  "popup 5", "popup 6", "details " + std::to_string(DpiForWindow(hwnd))};
  struct Case {
    const char* what;
    bool pane;
    bool framed;
  };
  const Case cases[] = {{"explorer list shown, not framed", true, false},
                        {"explorer list of a framed viewer", true, true},
                        {"no explorer list", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.armed = true;
    d.calls.clear();
    g_fontsSet.clear();
    ASSERT_TRUE(explorerframe::CreateFrame(*ctx));
    HWND frame = ctx->frameHwnd;
    const HFONT previous = MakeFont();
    d.installed = previous;
    ctx->framed = c.framed;
    // The pane's grid stands for the pane: its window field alone tells that the pane exists.
    pex::Grid().window = c.pane ? hwnd : nullptr;
    SendMessageW(hwnd, appwindow::kMsgRelocalize, 0, 0);
    pex::Grid().window = nullptr;
    ctx->framed = false;
    d.armed = false;
    DestroyWindow(frame);
    std::vector<std::string> want(std::begin(withPane), std::end(withPane));
    if (!c.pane) want.erase(want.begin() + 8);
    EXPECT_EQ(d.calls, want);
    // The new font is the frame's UI font at the viewer's DPI.
    const HFONT expected = explorerframe::CreateUiFont(static_cast<int>(DpiForWindow(hwnd)));
    LOGFONTW asked{}, got{};
    ASSERT_NE(GetObjectW(expected, sizeof asked, &asked), 0);
    ASSERT_NE(GetObjectW(d.installed, sizeof got, &got), 0);
    EXPECT_EQ(got.lfHeight, asked.lfHeight);
    EXPECT_EQ(std::wstring(got.lfFaceName), std::wstring(asked.lfFaceName));
    DeleteObject(expected);
    // Each of the five controls got the new font with redraw; the old font is gone.
    ASSERT_EQ(g_fontsSet.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g_fontsSet[i].first, d.controls[i]);
      EXPECT_EQ(g_fontsSet[i].second, reinterpret_cast<WPARAM>(d.installed));
    }
    EXPECT_NE(d.installed, previous);
    LOGFONTW lf{};
    EXPECT_EQ(GetObjectW(previous, sizeof lf, &lf), 0);
    EXPECT_NE(GetObjectW(d.installed, sizeof lf, &lf), 0);
    DeleteObject(d.installed);
    d.installed = nullptr;
  }
  // Without chrome controls the new font is not handed over and the installed one is kept.
  d.armed = true;
  d.controlCount = 0;
  d.calls.clear();
  const HFONT kept = MakeFont();
  d.installed = kept;
  ASSERT_TRUE(explorerframe::CreateFrame(*ctx));
  HWND frame = ctx->frameHwnd;
  SendMessageW(hwnd, appwindow::kMsgRelocalize, 0, 0);
  d.armed = false;
  DestroyWindow(frame);
  d.controlCount = 5;
  EXPECT_EQ(d.installed, kept);
  EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "exchange"), 0);
  LOGFONTW lf{};
  EXPECT_NE(GetObjectW(kept, sizeof lf, &lf), 0);
  DeleteObject(kept);
  for (HWND c : d.controls) DestroyWindow(c);
  UnregisterClassW(wc.lpszClassName, nullptr);
}

TEST_F(ExplorerRelocalize, WithoutAFrameNothingOfTheFrameIsCalled) {
  d.armed = false;
  d.calls.clear();
  SendMessageW(hwnd, appwindow::kMsgRelocalize, 0, 0);
  EXPECT_TRUE(d.calls.empty());
}

}  // namespace
