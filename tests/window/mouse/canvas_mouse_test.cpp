// The canvas mouse through the real main window: the wheel by whole notches, Ctrl and Shift
// zoom, click zones by thirds, the loupe hold, the fullscreen plain drag, dropped files, the
// slider's release and capture loss, the title bar's buttons and dump, and its popups
// answered inside their menu loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/view_commands.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/menu_state.h"
#include "viewer/window/app_window.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/input/pointer.h"
#include "viewer/window/title_bar.h"

using views::MenuState;
using window::TitleBar;
using window::TitleBarRect;

namespace {

using namespace cmdid;
using namespace std::chrono_literals;
using enginetest::Wide;
using testwin::Pump;

LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

std::string ReadText(const std::wstring& path) {
  std::ifstream f(plat::WideToUtf8(path));
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class CanvasMouse : public testwin::ViewerWindowTest {
 protected:
  // A folder of n pictures open at its first entry.
  void OpenFolder(int n, int at = 1) {
    dir = testwin::MakeJpegFolder("mouse", n);
    StartEngine();
    window::OpenFile(*ctx, Wide(dir + "/" + testwin::JpegName(at)), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(at), at - 1));
    ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == static_cast<size_t>(n); }));
  }
  std::wstring Path(int i) { return Wide(dir + "/" + testwin::JpegName(i)); }
  void Send(UINT msg, WPARAM wp, LPARAM lp) { SendMessageW(hwnd, msg, wp, lp); }
  // A wheel message as the layer delivers it: the delta in the high word, the screen point.
  void Wheel(int delta, WPARAM keys = 0, int x = 100, int y = 200) {
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    Send(WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16) | keys,
         Pt(screen.x, screen.y));
  }
  void Click(int x, int y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(x, y));
    Send(WM_LBUTTONUP, 0, Pt(x, y));
  }
  void SetClientSize(int w, int h) {
    RECT rc{0, 0, w, h};
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOMOVE | SWP_NOZORDER);
    Pump([&] {
      RECT c{};
      GetClientRect(hwnd, &c);
      return c.right == w;
    });
  }
  std::string dir;
};

TEST_F(CanvasMouse, WheelStepsByWholeNotchesAndKeepsTheRestPerDirection) {
  OpenFolder(6);
  Wheel(-120);  // towards the user: next
  ASSERT_TRUE(Shows(Path(2), 1));
  // A touchpad flick of four small deltas is one notch, not four steps.
  for (int i = 0; i < 4; ++i) Wheel(-30);
  ASSERT_TRUE(Shows(Path(3), 2));
  // Half a notch one way and half the other way moves nowhere.
  Wheel(-60);
  Wheel(60);
  Pump([] { return false; }, 150ms);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  Wheel(120);  // away from the user: previous
  ASSERT_TRUE(Shows(Path(2), 1));
  // Two notches in one message are two steps.
  Wheel(-240);
  ASSERT_TRUE(Shows(Path(4), 3));
}

TEST_F(CanvasMouse, CtrlWheelZoomsByTenPercentOfTheShownScaleAndShiftByFifty) {
  OpenFolder(3);
  const float s0 = commands::CurrentDisplayScale(*ctx);
  ASSERT_NEAR(s0, 1.0f, 1e-4f);
  enginetest::LogCapture log;
  Wheel(120, MK_CONTROL, 120, 150);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.1f, 1e-3f);
  Wheel(-120, MK_CONTROL, 120, 150);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.0f, 1e-3f);
  Wheel(120, MK_SHIFT);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.5f, 1e-3f);
  EXPECT_EQ(log.Count("wheel-zoom pan="), 2u);
  EXPECT_EQ(ctx->nav.currentIndex, 0);  // zooming never navigates
}

TEST_F(CanvasMouse, ClicksNavigateByThirdsAndAHeldClickIsIgnored) {
  OpenFolder(5, 3);
  ctx->settings.values.ClickNavigate = true;
  SetClientSize(900, 600);
  enginetest::LogCapture log;
  Click(299, 300);
  ASSERT_TRUE(Shows(Path(2), 1));
  Click(300, 300);
  EXPECT_TRUE(ctx->titleBar.summoned);
  EXPECT_TRUE(ctx->controlBar.summoned);
  Click(600, 300);
  ASSERT_TRUE(Shows(Path(3), 2));
  // Held for more than half a second: nothing happens on release.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(700, 300));
  ctx->input.clickNav.pressTick -= 600;
  Send(WM_LBUTTONUP, 0, Pt(700, 300));
  EXPECT_TRUE(log.Has("click-nav zone=left -> prev (idx=2)"));
  EXPECT_TRUE(log.Has("click-nav zone=center bars=show"));
  EXPECT_TRUE(log.Has("click-nav zone=right -> next (idx=1)"));
  EXPECT_TRUE(log.Has("click-nav hold>500ms ignored"));
  Pump([] { return false; }, 100ms);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CanvasMouse, AHeldPressTurnsTheLoupeOnAndTheReleaseOff) {
  OpenFolder(2);
  enginetest::LogCapture log;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(200, 200));
  EXPECT_TRUE(ctx->input.loupeArmed);
  ASSERT_TRUE(Pump([&] { return ctx->input.loupeActive; }, 3s));
  // Moves follow while it is on.
  Send(WM_MOUSEMOVE, MK_LBUTTON, Pt(230, 210));
  EXPECT_EQ(ctx->input.loupePoint.x, 230);
  Send(WM_LBUTTONUP, 0, Pt(230, 210));
  EXPECT_FALSE(ctx->input.loupeActive);
  EXPECT_TRUE(log.Has("loupe on"));
  EXPECT_TRUE(log.Has("loupe off"));
  // A press moved more than 4 px before the hold ends never turns it on.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(200, 200));
  Send(WM_MOUSEMOVE, MK_LBUTTON, Pt(205, 200));
  EXPECT_FALSE(ctx->input.loupeArmed);
  Send(WM_LBUTTONUP, 0, Pt(205, 200));
}

TEST_F(CanvasMouse, APlainDragInFullscreenStartsASelectionAfterSixPixels) {
  OpenFolder(2);
  ctx->window.fullscreen = true;
  enginetest::LogCapture log;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 300));
  EXPECT_TRUE(ctx->input.plainDrag.candidate);
  Send(WM_MOUSEMOVE, MK_LBUTTON, Pt(306, 300));
  EXPECT_TRUE(ctx->input.plainDrag.candidate);
  Send(WM_MOUSEMOVE, MK_LBUTTON, Pt(307, 300));
  EXPECT_FALSE(ctx->input.plainDrag.candidate);
  EXPECT_TRUE(log.Has("plain-drag begin fs=1 framed=0 start=(300,300)"));
  EXPECT_FALSE(ctx->input.loupeArmed);
  Send(WM_LBUTTONUP, 0, Pt(307, 300));
  ctx->window.fullscreen = false;
}

TEST_F(CanvasMouse, ThreeDroppedFilesOpenAsAnExplicitList) {
  dir = testwin::MakeJpegFolder("drop", 5);
  StartEngine();
  // Nothing readable: nothing opens.
  Send(WM_DROPFILES, reinterpret_cast<WPARAM>(plat::MakeDrop({L""}, POINT{10, 10})), 0);
  EXPECT_TRUE(ctx->nav.docPath.empty());
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  Send(WM_DROPFILES, reinterpret_cast<WPARAM>(plat::MakeDrop({Path(2), Path(4), Path(5)}, POINT{10, 10})), 0);
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 3 && ctx->nav.currentIndex == 0; }));
  ASSERT_TRUE(Pump([&] {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return std::wstring(text).find(L"[1/3]") != std::wstring::npos;
  }));
}

TEST_F(CanvasMouse, TheSliderCommitsItsTargetOnceAtReleaseAndNothingAfterCaptureLoss) {
  OpenFolder(6);
  enginetest::LogCapture log;
  // Capture lost during a drag: no navigation.
  ctx->controlBar.sliderDrag = true;
  ctx->controlBar.scrubTarget = 4;
  SetCapture(hwnd);
  ReleaseCapture();
  EXPECT_FALSE(ctx->controlBar.sliderDrag);
  Send(WM_LBUTTONUP, 0, Pt(100, 100));
  Pump([] { return false; }, 100ms);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  EXPECT_TRUE(log.Has("slider drag lost capture idx=4"));
  EXPECT_FALSE(log.Has("slider commit"));
  enginetest::LogCapture log2;
  // Live scrubbing issues a target once and never the last issued one again.
  ctx->controlBar.sliderDrag = true;
  ctx->controlBar.scrubTarget = 2;
  ctx->input.liveScrub = {};
  window::LiveScrubStep(*ctx);
  window::LiveScrubStep(*ctx);
  EXPECT_EQ(ctx->input.liveScrub.issued, 1);
  EXPECT_EQ(ctx->input.liveScrub.lastIssued, 2);
  // The release commits the last target once, even though scrubbing already showed it.
  SetCapture(hwnd);
  Send(WM_LBUTTONUP, 0, Pt(100, 100));
  ASSERT_TRUE(Shows(Path(3), 2));
  EXPECT_EQ(log2.Count("slider commit idx=2"), 1u);
  EXPECT_FALSE(ctx->controlBar.sliderDrag);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CanvasMouse, TitleBarDumpFollowsTheGeometryAtBothDpis) {
  SetClientSize(900, 600);
  for (int dpi : {96, 144}) {
    ctx->dpi = dpi;
    Send(window::kMsgTestTitleBarDump, 0, 0);
    const std::string text = ReadText(window::TestDumpPath(L"xq-titlebar-state.txt"));
    const double W = 55.0 * dpi / 144;
    char line[64];
    std::snprintf(line, sizeof line, "btn14=%.1f,%.1f,1\n", 900 - W, 900.0);
    EXPECT_NE(text.find("clientW=900.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dpi=" + std::to_string(dpi) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_NE(text.find("btnCount=15\n"), std::string::npos);
    EXPECT_NE(text.find("firstRight=4\n"), std::string::npos);
  }
  ctx->dpi = 96;
}

TEST_F(CanvasMouse, ANarrowWindowHidesTheButtonsThatWouldCoverTheIcon) {
  TitleBar bar;
  // 10 widths of 55 P plus the compact mode button: at 96 dpi the mode button starts left of
  // the icon's 38 D once the window is narrower than about 442 px.
  const float cr = 420;
  EXPECT_TRUE(TitleBar::IsModeButtonCompactFor(bar, cr, 96));
  const int first = TitleBar::FirstVisibleButtonFor(bar, cr, 96);
  EXPECT_GT(first, 4);
  EXPECT_GE(TitleBar::ButtonRectFor(bar, cr, 96, first).left, 38.0f);
  bar.revealed = true;
  EXPECT_EQ(TitleBar::ButtonAtFor(bar, cr, 5, 10, 96, false, false), 0);  // over the icon
  const TitleBarRect closeRect = TitleBar::ButtonRectFor(bar, cr, 96, 14);
  EXPECT_EQ(TitleBar::ButtonAtFor(bar, cr, static_cast<int>(closeRect.left) + 1, 10, 96, false, false), 14);
  bar.hostMode = true;
  EXPECT_EQ(TitleBar::FirstVisibleButtonFor(bar, 2000, 96), 5);
  // Not shown: nothing is hit.
  bar.revealed = false;
  EXPECT_EQ(TitleBar::ButtonAtFor(bar, cr, static_cast<int>(closeRect.left) + 1, 10, 96, false, false), 0);
}

TEST_F(CanvasMouse, ClickingCloseClosesTheWindowAndAReleaseElsewhereDoesNothing) {
  SetClientSize(900, 600);
  enginetest::LogCapture log;
  const TitleBarRect close = TitleBar::ButtonRectFor(ctx->titleBar, 900, ctx->dpi, 14);
  const TitleBarRect pin = TitleBar::ButtonRectFor(ctx->titleBar, 900, ctx->dpi, 11);
  const int cy = 10;
  // Press on close, release on pin: not run.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(static_cast<int>(close.left) + 5, cy));
  EXPECT_EQ(ctx->titleBar.pressedButton, 14);
  EXPECT_EQ(GetCapture(), hwnd);
  Send(WM_LBUTTONUP, 0, Pt(static_cast<int>(pin.left) + 5, cy));
  EXPECT_EQ(ctx->titleBar.pressedButton, 0);
  // Capture lost while held: the press is dropped.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, Pt(static_cast<int>(close.left) + 5, cy));
  ReleaseCapture();
  EXPECT_EQ(ctx->titleBar.pressedButton, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  // A real click closes the window.
  Click(static_cast<int>(close.left) + 5, cy);
  EXPECT_TRUE(Pump([&] { return !IsWindow(hwnd); }, 5s));
  EXPECT_TRUE(log.Has("titlebar release btn=14 hit=11 exec=0"));
  EXPECT_TRUE(log.Has("titlebar press lost capture btn=14"));
  EXPECT_TRUE(log.Has("titlebar release btn=14 hit=14 exec=1"));
}

TEST_F(CanvasMouse, ADoubleClickOnTheCaptionTogglesMaximise) {
  SetClientSize(900, 600);
  enginetest::LogCapture log;
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(45, 10));
  EXPECT_TRUE(Pump([&] { return IsZoomed(hwnd) != FALSE; }, 2s));
  // The caption area right of the left group, which takes the room first.
  const int x = ctx->titleBar.leftValid ? static_cast<int>(ctx->titleBar.textRect.right) + 2 : 45;
  ASSERT_TRUE(TitleBar::IsOverCaption(hwnd, x, 10, ctx->dpi, true, false));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(x, 10));
  EXPECT_TRUE(Pump([&] { return IsZoomed(hwnd) == FALSE; }, 2s));
  EXPECT_TRUE(log.Has("dblclick maximize-toggle zoomed=1"));
  EXPECT_TRUE(log.Has("dblclick maximize-toggle zoomed=0"));
}

struct MenuItem {
  UINT id;
  UINT state;
  std::wstring text;
};

const MenuItem* Item(const std::vector<MenuItem>& items, UINT id) {
  for (const auto& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

TEST_F(CanvasMouse, TheRatingPopupOffersItsItemsAndGreysThemForAnArchiveEntry) {
  OpenFolder(2);
  int shown = 0;
  std::vector<MenuItem> items;
  plat::SetMenuShownHook([&](HMENU menu, POINT) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[256] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
      items.push_back(MenuItem{GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION), text});
    }
    ++shown;
    plat::ChooseTrackedMenuItem(0);
  });
  enginetest::LogCapture log;
  window::ExecTitleBarButton(*ctx, hwnd, 7);
  ASSERT_EQ(shown, 1);
  for (UINT id : {kRating1, kRating2, kRating3, kRating4, kRating5, kRatingNone, kRatingPick, kRatingReject,
                  kRatingAdvance, kBrowseRated1, kBrowseRated5})
    ASSERT_NE(Item(items, id), nullptr) << id;
  EXPECT_EQ(Item(items, kRating1)->text, L"\u2605");
  EXPECT_EQ(Item(items, kRating1)->state & MF_GRAYED, 0u);
  EXPECT_TRUE(log.Has("rating menu open can=1 container=0"));
  // An entry inside an archive: every rating item greyed, nothing ticked.
  items.clear();
  ctx->nav.docPath = L"/tmp/x.zip::a.jpg";
  ctx->fileList.Clear();
  ctx->nav.currentIndex = -1;
  window::ShowRatingMenu(*ctx, hwnd);
  ASSERT_EQ(shown, 2);
  for (UINT id : {kRating1, kRatingNone, kRatingPick, kRatingReject, kBrowseRated1}) {
    ASSERT_NE(Item(items, id), nullptr);
    EXPECT_NE(Item(items, id)->state & MF_GRAYED, 0u) << id;
    EXPECT_EQ(Item(items, id)->state & MF_CHECKED, 0u) << id;
  }
  EXPECT_EQ(Item(items, kRatingAdvance)->state & MF_GRAYED, 0u);  // advancing is always available
  plat::SetMenuShownHook(nullptr);
}

TEST_F(CanvasMouse, BookmarksAreTickedOnlyForTheExactPath) {
  OpenFolder(2);
  foundation::bookmarkdb::Open();
  foundation::bookmarkdb::Clear();
  std::wstring upper = Path(1);
  for (auto& ch : upper)
    if (ch >= L'a' && ch <= L'z' && &ch >= &upper[upper.size() - 9]) ch = static_cast<wchar_t>(ch - 32);
  ASSERT_NE(upper, Path(1));
  foundation::bookmarkdb::Add(upper);
  foundation::bookmarkdb::Add(Path(1));
  std::vector<MenuItem> items;
  int shown = 0;
  plat::SetMenuShownHook([&](HMENU menu, POINT) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[512] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
      items.push_back(MenuItem{GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION), text});
    }
    ++shown;
    plat::ChooseTrackedMenuItem(0);
  });
  window::ShowBookmarkMenu(*ctx, hwnd);
  plat::SetMenuShownHook(nullptr);
  ASSERT_EQ(shown, 1);
  int ticked = 0, marks = 0;
  for (const auto& i : items) {
    if (i.id >= kBookmarkFirst && i.id <= kBookmarkLast) {
      ++marks;
      if (i.state & MF_CHECKED) {
        ++ticked;
        EXPECT_EQ(i.text, Path(1));
      }
    }
  }
  EXPECT_EQ(marks, 2);
  EXPECT_EQ(ticked, 1);
  // The menu state says the same.
  MenuState state;
  window::CaptureMenuState(*ctx, state);
  ASSERT_EQ(state.bookmarkItems.size(), 2u);
  EXPECT_EQ(state.bookmarkItems[0].current + state.bookmarkItems[1].current, 1);
  EXPECT_TRUE(state.bookmarked);
  EXPECT_TRUE(state.hasImage);
  EXPECT_TRUE(state.hasEntries);
  foundation::bookmarkdb::Clear();
}

TEST_F(CanvasMouse, AFolderListNamesEntriesByTheFolderMatchedExactly) {
  OpenFolder(2);
  const std::string folder = dir.substr(dir.find_last_of('/') + 1);
  EXPECT_EQ(window::TitleDisplayName(*ctx, Wide(dir + "/sub/x.jpg")), Wide(folder + "/sub/x.jpg"));
  // The same folder spelt in another case is another folder: only the parent and the name.
  std::string other = dir;
  for (size_t i = other.find_last_of('/') + 1; i < other.size(); ++i)
    if (other[i] >= 'a' && other[i] <= 'z') other[i] = static_cast<char>(other[i] - 32);
  ASSERT_NE(other, dir);
  EXPECT_EQ(window::TitleDisplayName(*ctx, Wide(other + "/sub/x.jpg")), L"sub/x.jpg");
}

TEST_F(CanvasMouse, TheCursorTellsWhatAPressWouldDo) {
  OpenFolder(2);
  ctx->input.panDrag.active = true;
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEALL));
  ctx->input.panDrag.active = false;
  // Hidden in fullscreen while idle.
  ctx->window.fullscreen = true;
  ctx->window.cursorHidden = true;
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), nullptr);
  ctx->window.fullscreen = false;
  ctx->window.cursorHidden = false;
  // Outside the client area the default answer sets the frame's cursor.
  SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTRIGHT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
}

TEST_F(CanvasMouse, ControlBarElementsRunTheirActions) {
  OpenFolder(3);
  enginetest::LogCapture log;
  window::ExecControlBarButton(*ctx, hwnd, 3);  // next
  ASSERT_TRUE(Shows(Path(2), 1));
  window::ExecControlBarButton(*ctx, hwnd, 2);  // previous
  ASSERT_TRUE(Shows(Path(1), 0));
  // Unpinning starts the fade and stores the setting.
  ctx->controlBar.pinned = true;
  window::ExecControlBarButton(*ctx, hwnd, 16);
  EXPECT_FALSE(ctx->controlBar.pinned);
  EXPECT_FALSE(ctx->settings.values.ControlBarPinned);
  EXPECT_TRUE(ctx->controlBar.fadeTimerRunning);
  window::ExecControlBarButton(*ctx, hwnd, 19);
  EXPECT_TRUE(ctx->controlBar.viewModePopupOpen);
  window::ExecControlBarButton(*ctx, hwnd, 6);  // the slider does nothing here
  window::ExecControlBarButton(*ctx, hwnd, -1);
  ctx->fileList.Clear();
  window::ExecControlBarButton(*ctx, hwnd, 5);
  EXPECT_TRUE(log.Has("controlbar timer start src=unpin pinned=0"));
  EXPECT_TRUE(log.Has("filmstrip btn ignored count=0"));
}

TEST_F(CanvasMouse, TheGpsButtonShowsNoMenuWithoutGpsOrAnEditableFile) {
  ctx->nav.docPath = L"/tmp/none.gif";
  EXPECT_EQ(window::BuildGpsMenu(*ctx), nullptr);
}

}  // namespace
