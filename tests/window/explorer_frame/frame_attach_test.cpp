// The explorer frame around the real main window: the viewer moved in as a child and back,
// the frame's placement, its two states, closing and commands while files move, and the
// viewer's owned windows and toasts while framed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/registry/registry.h"
#include "platform/sys/metrics.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/decode/anim_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::Notification;
using views::UiState;

namespace {

using explorer::Frame;

// The values SetUp deletes, so that a placement saved by one test does not place the frame of the
// next.
const wchar_t* const kPlacementValues[] = {L"WindowX", L"WindowY", L"WindowW", L"WindowH", L"WindowMaximized"};

// Writes the setting, or removes it when there is no value, because a missing setting and a stored
// 0 are different cases in the tests.
void SetExplorerValue(const wchar_t* name, std::optional<DWORD> value) {
  if (value) {
    // The cast keeps the bit pattern, so 0xFFFFFFFF goes in as -1.
    explorer::WriteExplorerDword(name, static_cast<int>(*value));
    return;
  }
  HKEY key = nullptr;
  // If the key cannot be opened there is nothing to delete, as before the first write, so the
  // function just returns.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// Keeps a missing value apart from a stored 0, which ReadExplorerDword's output alone would not
// show.
std::optional<DWORD> ExplorerValue(const wchar_t* name) {
  DWORD v = 0;
  if (!explorer::ReadExplorerDword(name, v)) return std::nullopt;
  return v;
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// Callback of EnumThreadWindows; returning TRUE keeps the enumeration going to the last window.
BOOL CollectWindows(HWND h, LPARAM lp) {
  reinterpret_cast<std::set<HWND>*>(lp)->insert(h);
  return TRUE;
}

// The enumeration lists top-level windows, hidden ones included, but no children. The viewer
// therefore drops out of the set while it is framed, and a hidden frame stays in it.
std::set<HWND> ThreadWindows() {
  std::set<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindows, reinterpret_cast<LPARAM>(&all));
  return all;
}

// Waits `ms` while serving the thread's messages.
void ServeFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The pump's own limit lies a second past the deadline, so it is the deadline that normally ends
  // the wait.
  testwin::Pump([&] { return std::chrono::steady_clock::now() >= until; }, std::chrono::milliseconds(ms + 1000));
}

// Starts each test with an empty pane state, no saved placement and a viewer at a known rectangle.
// The pane and frame states are shared by the whole process, so what a test leaves there has to be
// undone here.
class ExplorerFrameTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    // A fatal failure in the base class only leaves that function, so without this check the
    // set-up would go on with no viewer.
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* name : kPlacementValues) SetExplorerValue(name, std::nullopt);
    // The tests compare against these numbers: left 400, top 100, 800 by 800.
    SetWindowPos(hwnd, nullptr, 400, 100, 800, 800, SWP_NOZORDER | SWP_NOACTIVATE);
    // The new size may take effect only after messages have been served, so the width is waited
    // for.
    testwin::Pump([&] { return WindowRect(hwnd).right - WindowRect(hwnd).left == 800; }, std::chrono::seconds(2));
  }

  void TearDown() override {
    // Detach refuses during a drag or a file operation, so both flags have to go before it is
    // called.
    explorer::Pane().dragging = false;
    explorer::Pane().fileOpBusy = false;
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    // Detach only hides the frame, so it is destroyed here. Some tests have already closed it,
    // hence the check that the window still exists.
    HWND frame = Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    // Lets messages already posted arrive while the viewer still exists.
    ServeFor(20);
    ViewerWindowTest::TearDown();
  }

  bool AttachImage(int tier = 1) { return explorer::Attach(*ctx, tier, true, UiState::Image); }
  // Reads the shared state on each call. Tests that close the frame keep the handle in a local
  // first, because this becomes null.
  HWND FrameWindow() { return Frame().frameWindow; }
};

TEST_F(ExplorerFrameTest, AttachMovesTheViewerIntoTheFrameAtItsPlace) {
  LogCapture log;
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(ctx->attach.framed);
  EXPECT_EQ(ctx->attach.frameHwnd, frame);
  EXPECT_EQ(GetParent(hwnd), frame);
  EXPECT_TRUE(IsChild(frame, hwnd));
  // The viewer carries the child id 1 while framed; Detach sets it back to 0.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_ID), 1);
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // With no saved placement the frame takes over the rectangle SetUp gave the viewer.
  const RECT r = WindowRect(frame);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 800);
  // One top-level window: a child is found only through its frame.
  EXPECT_EQ(FindWindowW(L"PellavoStd", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(L"PellavoFrame", nullptr), frame);
  const std::set<HWND> tops = ThreadWindows();
  EXPECT_EQ(tops.count(hwnd), 0u);
  EXPECT_EQ(tops.count(frame), 1u);
  // The viewer fills the frame's client area between the bands and the status bar.
  RECT client{}, viewer{};
  GetClientRect(frame, &client);
  GetClientRect(hwnd, &viewer);
  const explorer::ChromeBands bands = explorer::ChromeBandHeights();
  EXPECT_EQ(viewer.right, client.right);
  EXPECT_EQ(viewer.bottom, client.bottom - bands.mainBand - bands.navBand - bands.statusBar);
  // The redirect lets the frame send toasts elsewhere in the list state; Detach has to clear it.
  EXPECT_EQ(ctx->notification.redirect != nullptr, true);
  EXPECT_TRUE(ctx->titleBar.suppressed);
  EXPECT_TRUE(log.Has("frame created"));
  EXPECT_TRUE(log.Has("attach tier=1 ms="));
  EXPECT_TRUE(log.Has("state=image"));
  // Attaching again changes nothing.
  EXPECT_TRUE(AttachImage());
  // The capture covers both calls, so a second real attach would have logged a second line.
  EXPECT_EQ(log.Count("attach tier="), 1u);
}

TEST_F(ExplorerFrameTest, DetachGivesTheViewerBackAndTheFrameIsReused) {
  LogCapture log;
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  ASSERT_TRUE(explorer::Detach(*ctx, -1));
  EXPECT_FALSE(ctx->attach.framed);
  EXPECT_EQ(ctx->attach.frameHwnd, frame);  // kept, hidden, for the next attach and the shutdown
  EXPECT_EQ(GetParent(hwnd), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD, 0);
  // Back to 0: a window that is no longer a child keeps no child id.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_ID), 0);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_FALSE(IsWindowVisible(frame));
  // The class search sees top-level windows only, so finding the viewer shows that it is one
  // again.
  EXPECT_EQ(FindWindowW(L"PellavoStd", nullptr), hwnd);
  EXPECT_FALSE(ctx->notification.redirect);
  EXPECT_FALSE(ctx->titleBar.suppressed);
  const RECT r = WindowRect(hwnd);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 800);
  EXPECT_TRUE(log.Has("detach ms="));
  // Detaching again does nothing; the next attach takes the same frame.
  EXPECT_TRUE(explorer::Detach(*ctx, -1));
  ASSERT_TRUE(AttachImage());
  EXPECT_EQ(FrameWindow(), frame);
  // One creation over two attaches: the second took the hidden frame.
  EXPECT_EQ(log.Count("frame created"), 1u);
  EXPECT_EQ(explorer::CurrentState(*ctx), UiState::Image);
}

// Tiers outside 0 to 2 go to the nearer end, 7 to 2 and -3 to 0. Detach with -1 then uses the tier
// of the attach, which shows in whether the device generation changes.
TEST_F(ExplorerFrameTest, TiersAreClampedAndDetachTakesTheLastOne) {
  const struct {
    int attach;
    int clamped;
  } cases[] = {{7, 2}, {-3, 0}, {1, 1}, {2, 2}, {0, 0}};
  for (const auto& c : cases) {
    LogCapture log;
    ASSERT_TRUE(AttachImage(c.attach));
    EXPECT_EQ(Frame().graphicsTier, c.clamped) << c.attach;
    EXPECT_TRUE(log.Has("attach tier=" + std::to_string(c.clamped) + " ms=")) << c.attach;
    // A full re-initialisation counts a new device generation; the other tiers keep it.
    const std::uint32_t before = ctx->gfx.deviceGeneration;
    ASSERT_TRUE(explorer::Detach(*ctx, -1));
    // The generation was read after the attach, so the growth seen here comes from the detach
    // alone.
    if (c.clamped == 2) {
      EXPECT_GT(ctx->gfx.deviceGeneration, before) << c.attach;
    } else {
      EXPECT_EQ(ctx->gfx.deviceGeneration, before) << c.attach;
    }
  }
}

// Covers a viewer that is maximised and one that was minimised from there. In both cases the frame
// has to come up maximised, and the viewer has to be maximised again afterwards.
TEST_F(ExplorerFrameTest, AMaximisedViewerIsMaximisedBothWays) {
  const bool minimiseAfter[] = {false, true};
  for (bool minimise : minimiseAfter) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    testwin::Pump([&] { return IsZoomed(hwnd) != FALSE; }, std::chrono::seconds(2));
    if (minimise) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement needs the structure's length filled in beforehand.
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(minimise ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED));
    // A minimised window no longer counts as zoomed; this flag is what still tells that it was
    // maximised.
    if (minimise) {
      EXPECT_NE(wp.flags & WPF_RESTORETOMAXIMIZED, 0u);
    }
    ASSERT_TRUE(AttachImage());
    HWND frame = FrameWindow();
    EXPECT_TRUE(IsZoomed(frame)) << minimise;
    ASSERT_TRUE(explorer::Detach(*ctx, -1));
    EXPECT_TRUE(IsZoomed(hwnd)) << minimise;
    // The second case went in minimised and must not come back that way.
    EXPECT_FALSE(IsIconic(hwnd)) << minimise;
    // The next case starts from a normal viewer and a fresh frame.
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowPos(hwnd, nullptr, 400, 100, 800, 800, SWP_NOZORDER | SWP_NOACTIVATE);
    // The viewer has been detached, so it does not go with the frame, and the next attach has to
    // build a new one.
    DestroyWindow(frame);
    ServeFor(10);
  }
}

// The size decides whether a saved placement is used: 399 wide or 299 high is refused, and 600 by
// 400 is taken. A position off the screens does not discard it but moves the frame back into view.
TEST_F(ExplorerFrameTest, ASavedPlacementPlacesTheFrameAndTheFirstAttachKeepsIt) {
  const struct {
    // Unsigned as in the registry. 0xFFFFFFFF reads as -1 when signed, and 0x7FFFFFF0 + 600 no
    // longer fits in 32 signed bits, so a right edge computed by plain addition would wrap round.
    DWORD x, y, w, h;
    bool used;
    bool pulled;
  } cases[] = {
      {60, 40, 600, 400, true, false},    // kept as saved
      {5000, 40, 600, 400, true, true},   // off every screen: pulled back
      {60, 40, 399, 400, false, false},   // too narrow: ignored
      {60, 40, 600, 299, false, false},   // too low: ignored
      {60, 40, 0xFFFFFFFFu, 400, false, false},
      {0x7FFFFFF0u, 40, 600, 400, true, true},  // a position past any sum: pulled back
  };
  for (const auto& c : cases) {
    SetExplorerValue(L"WindowX", c.x);
    SetExplorerValue(L"WindowY", c.y);
    SetExplorerValue(L"WindowW", c.w);
    SetExplorerValue(L"WindowH", c.h);
    SetExplorerValue(L"WindowMaximized", 0);
    LogCapture log;
    ASSERT_TRUE(AttachImage());
    HWND frame = FrameWindow();
    const RECT r = WindowRect(frame);
    EXPECT_EQ(Frame().placementRestored, c.used) << c.x << " " << c.w;
    EXPECT_EQ(log.Has("frame placement restored ("), c.used) << c.x << " " << c.w;
    EXPECT_EQ(log.Has("frame restore pulled ("), c.pulled) << c.x;
    if (c.used) {
      // Being pulled back changes the position and keeps the saved width.
      EXPECT_EQ(r.right - r.left, static_cast<LONG>(c.w));
      if (!c.pulled) {
        EXPECT_EQ(r.left, static_cast<LONG>(c.x));
      }
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      // The right edge may pass the work area by up to 64 pixels.
      EXPECT_LE(r.right, work.right + 64) << "on screen";
    } else {
      // The viewer's rectangle is the frame's first place.
      EXPECT_EQ(r.left, 400);
      EXPECT_EQ(r.right - r.left, 800);
    }
    ASSERT_TRUE(explorer::Detach(*ctx, -1));
    // A frame that was kept would stay where it is; destroying it makes the next case place a new
    // one from its own values.
    DestroyWindow(frame);
    ServeFor(10);
  }
}

TEST_F(ExplorerFrameTest, MovingTheFrameSavesOnce700msAfterTheLastMove) {
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  LogCapture log;
  // The moves come about 100 ms apart, well inside the 700 ms, so each one starts the wait again.
  // The last puts the left edge at 200 + 4 * 10 = 240, the value expected in the registry.
  for (int i = 0; i < 5; ++i) {
    SetWindowPos(frame, nullptr, 200 + i * 10, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ServeFor(100);
  }
  EXPECT_EQ(ExplorerValue(L"WindowX"), std::nullopt);  // nothing while the moves go on
  // Long enough for the 700 ms to run out, with time left in which a second save would show up.
  ServeFor(1200);
  EXPECT_EQ(log.Count("frame placement saved ("), 1u);
  EXPECT_TRUE(log.Has("frame placement saved (240,150 800x800) max=0"));
  EXPECT_EQ(ExplorerValue(L"WindowX"), 240u);
  EXPECT_EQ(ExplorerValue(L"WindowY"), 150u);
  EXPECT_EQ(ExplorerValue(L"WindowW"), 800u);
  EXPECT_EQ(ExplorerValue(L"WindowH"), 800u);
  EXPECT_EQ(ExplorerValue(L"WindowMaximized"), 0u);
  // Nothing changed: the end of a move loop writes nothing.
  LogCapture again;
  // The end of a move loop is another occasion for saving, but the placement equals the one just
  // stored.
  SendMessageW(frame, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_FALSE(again.Has("frame placement saved ("));
}

// Keys are sent to the frame, which has to pass them on: Right moves the viewer to the second
// picture, while Backspace is taken as the way to the list.
TEST_F(ExplorerFrameTest, TheImageStateTakesKeysAndBackspaceShowsTheList) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("frame-keys", 2);
  OpenAndSettle(dir, 1);
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  wchar_t title[256]{};
  GetWindowTextW(frame, title, 256);
  // While framed, the frame's title bar shows the viewer's caption.
  EXPECT_EQ(std::wstring(title), ctx->window.caption);
  SendMessageW(frame, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageW(frame, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_TRUE(Shows(enginetest::Wide(dir + "/" + testwin::JpegName(2)), 1));
  LogCapture log;
  SendMessageW(frame, WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(explorer::CurrentState(*ctx), UiState::List);
  // In the list state the viewer stays a child of the frame but is hidden.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(log.Has("state image->list ms="));
  EXPECT_TRUE(log.Has("why=backspace"));
  // Back in the image state, then out of the frame: keys reach the viewer itself.
  explorer::SetState(*ctx, UiState::Image, "menu-image");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  ASSERT_TRUE(explorer::Detach(*ctx, -1));
  SendMessageW(hwnd, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(hwnd, WM_KEYUP, VK_LEFT, 0);
  EXPECT_TRUE(Shows(enginetest::Wide(dir + "/" + testwin::JpegName(1)), 0));
}

TEST_F(ExplorerFrameTest, SetStateToTheSameStateOrUnframedDoesNothing) {
  {
    LogCapture log;
    // Not framed yet, so there is no state to change.
    explorer::SetState(*ctx, UiState::List, "esc");
    ASSERT_TRUE(AttachImage());
    explorer::SetState(*ctx, UiState::Image, "esc");
    // The space matters: attaching logs \"state=image\", which this search must not match, whereas
    // a change of state logs \"state \" and the two names.
    EXPECT_FALSE(log.Has("state "));
  }
  LogCapture log;
  // A null reason is allowed and is logged as an empty one.
  explorer::SetState(*ctx, UiState::List, nullptr);
  EXPECT_TRUE(log.Has("state image->list ms="));
  EXPECT_TRUE(log.Has("why= ") || log.Has("why=\n"));
}

// A user's open while framed hides the old list only if the pane exists and is not already
// loading. That swap also drops a pending tree navigation, which would otherwise lead back to a
// place the user has left.
TEST_F(ExplorerFrameTest, OpeningAnotherSourceWhileFramedEmptiesThePaneUntilItsList) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("frame-swap", 2);
  ASSERT_TRUE(AttachImage());
  explorer::PaneState& pane = explorer::Pane();
  const struct {
    bool created, loading;
    bool swapped;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    // The pane is never really built here; its flags are set by hand to play the three situations.
    pane.created = c.created;
    pane.loading = c.loading;
    pane.sourceSwapped = false;
    pane.treeNavPending = true;
    pane.treeNavPath = L"/somewhere";
    LogCapture log;
    window::OpenFile(*ctx, enginetest::Wide(dir + "/" + testwin::JpegName(1)), window::OpenIntent::User);
    EXPECT_EQ(pane.sourceSwapped, c.swapped) << c.created << c.loading;
    EXPECT_EQ(log.Has("list source-swap hidden"), c.swapped);
    EXPECT_EQ(pane.treeNavPending, !c.swapped);
    // Waits for the picture, so this open has finished before the next case sets the flags again.
    ASSERT_TRUE(Shows(enginetest::Wide(dir + "/" + testwin::JpegName(1)), 0));
  }
  // The flag was only pretended, so it is cleared before Detach can act on a pane that does not
  // exist.
  pane.created = false;
  // Without a frame around the viewer an open touches nothing of the pane.
  ASSERT_TRUE(explorer::Detach(*ctx, -1));
  pane.created = true;
  pane.sourceSwapped = false;
  window::OpenFolder(*ctx, enginetest::Wide(dir), filelist::Recurse::Off, window::OpenIntent::User);
  EXPECT_FALSE(pane.sourceSwapped);
  pane.created = false;
}

TEST_F(ExplorerFrameTest, TheListPausesAPlayingAnimationAndTheImageOrDetachResumesIt) {
  animfiles::GifFrame r{0, 0, 64, 48, 1}, g{0, 0, 64, 48, 2};
  // Delays count in hundredths of a second, so 5 gives 50 ms a frame.
  r.delayCs = g.delayCs = 5;
  const std::string dir = testenv::MakeTempDir("frame-anim");
  const std::wstring gif = enginetest::Wide(enginetest::WriteFile(dir, "anim.gif", animfiles::MakeGif(64, 48, {r, g})));
  StartEngine();
  window::OpenFile(*ctx, gif, window::OpenIntent::User);
  ASSERT_TRUE(Shows(gif, 0));
  // The pause can only be tested on an animation that already runs, so the test waits for both
  // frames and for playback.
  ASSERT_TRUE(testwin::Pump([&] { return ctx->animPlayer.frameCount == 2 && ctx->animPlayer.playing; }));
  ASSERT_TRUE(AttachImage());
  const struct {
    bool leaveByDetach;
    bool pausedByUser;
  } cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    // The second case ends with a detach, so the third has to attach again.
    if (!ctx->attach.framed) ASSERT_TRUE(AttachImage());
    if (c.pausedByUser) ctx->animPlayer.TogglePause(hwnd);
    LogCapture log;
    explorer::SetState(*ctx, UiState::List, "esc");
    EXPECT_FALSE(ctx->animPlayer.playing);
    // Remembers who paused. Leaving the list resumes playback only when this is set, so a pause by
    // the user survives the visit to the list.
    EXPECT_EQ(Frame().animPausedByList, !c.pausedByUser);
    if (c.leaveByDetach) {
      ASSERT_TRUE(explorer::Detach(*ctx, -1));
    } else {
      explorer::SetState(*ctx, UiState::Image, "menu-image");
    }
    // An animation the user paused stays paused; one the list paused plays again.
    EXPECT_EQ(ctx->animPlayer.playing, !c.pausedByUser) << c.leaveByDetach;
    EXPECT_EQ(log.Has("list: anim paused"), !c.pausedByUser);
    EXPECT_EQ(log.Has("image: anim resumed"), !c.pausedByUser);
    // Undoes the user's pause, so that playback does not stay stopped after this case.
    if (c.pausedByUser) ctx->animPlayer.TogglePause(hwnd);
  }
}

// The list state is entered three times, once by the attach and twice by SetState, before any
// message is served. Only one start may be waiting at the end.
TEST_F(ExplorerFrameTest, ThePaneStartIsPostedOnceWithoutAnEngine) {
  // Taken out so that the starts are requested while there is no engine.
  std::unique_ptr<engine::Engine> engine = std::move(ctx->engine);
  ASSERT_TRUE(explorer::Attach(*ctx, 0, false, UiState::List));
  explorer::SetState(*ctx, UiState::Image, "file-open");
  explorer::SetState(*ctx, UiState::List, "esc");
  explorer::SetState(*ctx, UiState::Image, "file-open");
  explorer::SetState(*ctx, UiState::List, "esc");
  EXPECT_TRUE(Frame().paneStartPosted);
  // Put back before messages are served, so the start is handled with the engine in place.
  ctx->engine = std::move(engine);
  // The one start travels to the viewer, whose test command hands it to the pane.
  LogCapture log;
  ServeFor(100);
  // Cleared on delivery, so that a later start can be posted again.
  EXPECT_FALSE(Frame().paneStartPosted);
  EXPECT_EQ(log.Count("list start "), 1u) << log.Text();
}

TEST_F(ExplorerFrameTest, ListStateToastsGoToTheStatusBarForAtLeast1200ms) {
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  LogCapture log;
  const auto shown = std::chrono::steady_clock::now();
  // Asks for 500 ms, less than the status bar's minimum of 1200 ms, so the minimum decides.
  Notification::Show(hwnd, L"copied", 500, Notification::Ordinary);
  // The viewer is hidden in this state, so its own toast has to stay empty and the text goes to
  // the status bar.
  EXPECT_TRUE(ctx->notification.toastText.empty());
  EXPECT_EQ(explorer::Chrome().toastText, L"copied");
  EXPECT_EQ(explorer::Chrome().segment[0], L"copied");
  EXPECT_TRUE(log.Has("toast->status ms=500 'copied'"));
  EXPECT_TRUE(log.Has("list status-toast copied"));
  // The chrome's timer ends the toast, no sooner than 1200 ms after it was shown.
  ASSERT_TRUE(testwin::Pump([] { return explorer::Chrome().toastText.empty(); }, std::chrono::seconds(5)));
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1200));
  // With the toast gone, the first segment is built from the normal status again.
  EXPECT_NE(explorer::Chrome().segment[0], L"copied");
  // In the image state the canvas draws its own toast.
  explorer::SetState(*ctx, UiState::Image, "menu-image");
  Notification::Show(hwnd, L"on canvas", 500, Notification::Ordinary);
  EXPECT_EQ(ctx->notification.toastText, L"on canvas");
}

TEST_F(ExplorerFrameTest, AViewerOwnedWindowIsOwnedByTheFrameWhileFramed) {
  // For a popup window the parent argument names its owner, so this stands for a dialog of the
  // viewer.
  HWND owned = CreateWindowExW(0, L"PellavoStd", L"dialog", WS_POPUP, 10, 10, 100, 100, hwnd, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(owned);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), hwnd);
  LogCapture log;
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  EXPECT_EQ(GetWindow(owned, GW_OWNER), frame);
  // The property marks a window whose owner was changed; Detach gives the window back and removes
  // the mark.
  EXPECT_EQ(GetPropW(owned, L"Pellavo.ReownedToFrame"), reinterpret_cast<HANDLE>(1));
  ASSERT_TRUE(explorer::Detach(*ctx, -1));
  EXPECT_EQ(GetWindow(owned, GW_OWNER), hwnd);
  EXPECT_EQ(GetPropW(owned, L"Pellavo.ReownedToFrame"), nullptr);
  EXPECT_TRUE(log.Has("reown owned=1 to=frame"));
  EXPECT_TRUE(log.Has("reown owned=1 to=viewer"));
  // The window has the viewer's class, so its user data is cleared before that class's procedure
  // gets the messages of its destruction.
  SetWindowLongPtrW(owned, GWLP_USERDATA, 0);
  DestroyWindow(owned);
}

TEST_F(ExplorerFrameTest, ClosingWaitsForADragAndRefusesWhileAFileOperationRuns) {
  // In the image state the refusals' toasts are drawn in the canvas, where they can be read.
  ASSERT_TRUE(AttachImage(0));
  HWND frame = FrameWindow();
  explorer::PaneState& pane = explorer::Pane();
  {
    LogCapture log;
    pane.dragging = true;
    SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame));
    // The close is not lost but noted, to be carried out when the drag ends.
    EXPECT_TRUE(pane.closeAfterDrag);
    EXPECT_TRUE(log.Has("frame close deferred (drag in progress)"));
    // Both flags go, or the cases below would meet the drag or the noted close instead of the file
    // operation.
    pane.dragging = false;
    pane.closeAfterDrag = false;
  }
  const struct {
    double runningMs;       // how long the operation has run
    double lastRefusalAgo;  // ms since the previous refusal, 0 none
    bool closes;
    const char* toast;
  } cases[] = {
      {10000, 0, false, "Explorer.FileOpBusy"},
      {10000, 1000, false, "Explorer.FileOpBusy"},
      {40000, 0, false, "Explorer.FileOpBusyCloseAgain"},
      {40000, 6000, false, "Explorer.FileOpBusyCloseAgain"},
      {40000, 3000, true, "Explorer.FileOpAbandonedOnClose"},
  };
  // Under 30 s a close is refused however often it is tried, as with 10000 and a refusal 1000 ms
  // ago. From 30 s on, a refusal arms the next attempt for a few seconds: 3000 ms later the frame
  // closes, 6000 ms later it is refused again. The closing case has to stay last, since it
  // destroys frame and viewer.
  for (const auto& c : cases) {
    LogCapture log;
    pane.fileOpBusy = true;
    pane.fileOpContext.active = true;
    // Moving the start into the past gives a long-running operation without waiting for one.
    pane.fileOpContext.startMs = perf::NowMs() - c.runningMs;
    Frame().lastCloseRefusalMs = c.lastRefusalAgo > 0 ? perf::NowMs() - c.lastRefusalAgo : 0;
    SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(IsWindow(frame) == FALSE, c.closes) << c.runningMs << " " << c.lastRefusalAgo;
    if (c.closes) {
      EXPECT_TRUE(log.Has("frame close forced (fileop busy ms="));
    } else {
      EXPECT_GT(Frame().lastCloseRefusalMs, 0);
      EXPECT_EQ(ctx->notification.toastText, Lang(c.toast)) << c.toast;
      EXPECT_TRUE(log.Has("frame close refused (fileop busy) ms=")) << c.runningMs;
      EXPECT_TRUE(log.Has(std::string("armed=") + (c.runningMs >= 30000 ? "1" : "0")));
    }
  }
  // The viewer went with its frame.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(ctx->attach.framed);
}

TEST_F(ExplorerFrameTest, ClosingTheFrameClosesTheViewerWithIt) {
  ASSERT_TRUE(AttachImage());
  // Kept in a local, because the shared state forgets the handle on closing.
  HWND frame = FrameWindow();
  LogCapture log;
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(ctx->attach.framed);
  // Unlike Detach, which keeps the handle for reuse, closing must clear it.
  EXPECT_EQ(ctx->attach.frameHwnd, nullptr);
  EXPECT_FALSE(ctx->notification.redirect);
  EXPECT_EQ(Frame().frameWindow, nullptr);
  EXPECT_TRUE(log.Has("frame close"));
  // The viewer's end asks the loop to finish.
  MSG msg{};
  // Only looks: PM_NOREMOVE leaves the quit message in the queue.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(ExplorerFrameTest, DetachIsRefusedDuringADragOrAFileOperation) {
  ASSERT_TRUE(AttachImage());
  explorer::PaneState& pane = explorer::Pane();
  const struct {
    bool drag, busy;
    const char* line;
    bool toast;
  } cases[] = {{true, false, "detach refused (drag in progress)", false},
               {false, true, "detach refused (fileop busy)", true},
               {true, true, "detach refused (drag in progress)", false}};
  for (const auto& c : cases) {
    LogCapture log;
    // The busy case leaves its toast behind; without clearing it the last case would find that
    // text.
    ctx->notification.toastText.clear();
    pane.dragging = c.drag;
    pane.fileOpBusy = c.busy;
    EXPECT_FALSE(explorer::Detach(*ctx, -1));
    EXPECT_TRUE(ctx->attach.framed);
    EXPECT_TRUE(log.Has(c.line)) << c.line;
    EXPECT_EQ(ctx->notification.toastText == Lang("Explorer.FileOpBusy"), c.toast) << c.line;
  }
  pane.dragging = pane.fileOpBusy = false;
  // The refusals left the viewer framed and usable: once the flags are gone, the same call
  // succeeds.
  EXPECT_TRUE(explorer::Detach(*ctx, -1));
}

TEST_F(ExplorerFrameTest, TheListStateDeniesTheImageCommands) {
  const unsigned ids[] = {
      cmdid::kNavPrev, cmdid::kNavNext, cmdid::kNavFirst, cmdid::kNavLast, cmdid::kJumpBack10,
      cmdid::kJumpFwd10, cmdid::kRandomPrev, cmdid::kRandomNext, cmdid::kZoomReset, cmdid::kZoom100,
      cmdid::kZoomIn, cmdid::kZoomOut, cmdid::kZoomInFine, cmdid::kZoomOutFine, cmdid::kRotateNone,
      cmdid::kRotate180, cmdid::kRotateLeft, cmdid::kRotateRight, cmdid::kRotateCcwKey, cmdid::kRotateCwKey,
      cmdid::kRotateCw90, cmdid::kRotateCcw90, cmdid::kRotateRight10, cmdid::kRotateLeft10,
      cmdid::kFlipHorizontal, cmdid::kFlipVertical, cmdid::kViewReset, cmdid::kAdjustPanel,
      cmdid::kAnimPlayPause, cmdid::kAnimStepFwd, cmdid::kAnimStepBack, cmdid::kAnimSpeedQuarter,
      cmdid::kAnimSpeedHalf, cmdid::kAnimSpeedNormal, cmdid::kAnimSpeedDouble, cmdid::kAnimSpeedFourfold,
      cmdid::kAnimFrameSave, cmdid::kRegionSearch, cmdid::kTextLayer, cmdid::kColorPicker, cmdid::kGridView,
      cmdid::kCloseImage};
  // Ties the list to the number expected from the log below, so a change to one is noticed in the
  // other.
  ASSERT_EQ(std::size(ids), 42u);
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  HWND frame = FrameWindow();
  LogCapture log;
  for (unsigned id : ids) SendMessageW(frame, WM_COMMAND, id, 0);
  // The total shows that each command was refused once; the loop below shows that each id was
  // among them.
  EXPECT_EQ(log.Count("list cmd denied:view id="), 42u);
  for (unsigned id : ids) EXPECT_TRUE(log.Has("list cmd denied:view id=" + std::to_string(id))) << id;
  // In the image state zooming in reaches the viewer.
  explorer::SetState(*ctx, UiState::Image, "menu-image");
  LogCapture image;
  SendMessageW(frame, WM_COMMAND, cmdid::kZoomIn, 0);
  EXPECT_FALSE(image.Has("list cmd denied"));
  // While files are dragged out no command goes through.
  explorer::Pane().dragging = true;
  LogCapture drag;
  SendMessageW(frame, WM_COMMAND, cmdid::kZoomIn, 0);
  EXPECT_TRUE(drag.Has("frame command " + std::to_string(cmdid::kZoomIn) + " ignored (drag in progress)"));
  explorer::Pane().dragging = false;
}

TEST_F(ExplorerFrameTest, AltLeftUpAndRightReachTheListButAltDownDoesNot) {
  ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
  HWND frame = FrameWindow();
  // Bit 29 of the key data is set while Alt is held.
  constexpr LPARAM kAlt = 1 << 29;
  const UINT keys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
  LogCapture log;
  for (UINT vk : keys) SendMessageW(frame, WM_SYSKEYDOWN, vk, kAlt);
  // A plain key in the list state goes through the same routing; the list keeps the arrows.
  SendMessageW(frame, WM_KEYDOWN, VK_DOWN, 0);
  // Five keys are sent and four logged: three with Alt, then the plain Down. In the log mods=4
  // means Alt, and 37 to 40 are Left, Up, Right and Down.
  EXPECT_EQ(log.Count("list key "), 4u);
  EXPECT_TRUE(log.Has("list key vk=37 mods=4 from=frame route=consumed:back"));
  EXPECT_TRUE(log.Has("list key vk=38 mods=4 from=frame route=consumed:up"));
  EXPECT_TRUE(log.Has("list key vk=39 mods=4 from=frame route=consumed:forward"));
  EXPECT_TRUE(log.Has("list key vk=40 mods=0 from=frame route=denied:fixed"));
  EXPECT_FALSE(log.Has("list key vk=40 mods=4"));  // Alt+Down is no list key
}

TEST_F(ExplorerFrameTest, TheViewerLeavesRoomForTheBands) {
  ASSERT_TRUE(AttachImage());
  HWND frame = FrameWindow();
  const explorer::ChromeBands bands = explorer::ChromeBandHeights();
  ASSERT_GT(bands.mainBand, 0);
  EXPECT_EQ(bands.navBand, 0);  // the image state has no navigation band
  EXPECT_EQ(bands.statusBar, 24);
  const int top = bands.mainBand + bands.navBand;
  RECT client{};
  GetClientRect(frame, &client);
  RECT viewer = WindowRect(hwnd);
  POINT tl{viewer.left, viewer.top};
  // The window rectangle is in screen coordinates and the bands are measured inside the frame, so
  // the corner is converted first.
  ScreenToClient(frame, &tl);
  EXPECT_EQ(tl.x, 0);
  EXPECT_EQ(tl.y, top);
  EXPECT_EQ(viewer.bottom - viewer.top, client.bottom - top - bands.statusBar);
  EXPECT_EQ(viewer.right - viewer.left, client.right);
  // The smallest frame keeps the bands and a 320 x 240 content area.
  const SIZE min = explorer::MinTrackSize(96, false);
  EXPECT_GE(min.cx, 320);
  EXPECT_GE(min.cy, 240 + top + bands.statusBar);
  const SIZE full = explorer::MinTrackSize(96, true);
  // With the second argument true the minimum height is smaller.
  EXPECT_LT(full.cy, min.cy);
}

TEST_F(ExplorerFrameTest, ManyCyclesKeepOneFrameAndLeaveNoWindowBehind) {
  // The list state makes the chrome's slider tooltip once; it lives as long as the frame.
  ASSERT_TRUE(explorer::Attach(*ctx, 1, true, UiState::List));
  // One full cycle comes before the snapshot, so windows made once and then kept, the frame among
  // them, count as present from the start.
  ASSERT_TRUE(explorer::Detach(*ctx, -1));
  const std::set<HWND> before = ThreadWindows();
  HWND frame = FrameWindow();
  // The remainders mix tiers, the flag and both states. The pattern repeats after 12 rounds, so
  // each mixture in it comes up 25 times.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(explorer::Attach(*ctx, i % 3, i % 2 == 0, i % 4 == 0 ? UiState::List : UiState::Image));
    ASSERT_TRUE(explorer::Detach(*ctx, -1));
  }
  ServeFor(20);
  // Compares the handles themselves, so a window destroyed and made anew under another handle
  // would show as well.
  EXPECT_EQ(ThreadWindows(), before);
  EXPECT_EQ(FrameWindow(), frame);
  EXPECT_EQ(GetParent(hwnd), nullptr);
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(ExplorerFrameTest, TheDoubleClickSettingReadsZeroForWhatItDoesNotKnow) {
  const struct {
    std::optional<DWORD> stored;
    int read;
  } cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    SetExplorerValue(L"ImageDblClick", c.stored);
    EXPECT_EQ(explorer::ReadImageDblClick(), c.read);
  }
  // SetUp clears only the placement values, so this one has to be removed here.
  SetExplorerValue(L"ImageDblClick", std::nullopt);
}

TEST_F(ExplorerFrameTest, TheThemeColoursFollowTheColorThemeWhileTheFrameExists) {
  explorer::ThemeColors t{};
  // Without a frame there are no theme colours, and the call reports that by returning false.
  EXPECT_FALSE(explorer::CurrentThemeColors(*ctx, t));
  ASSERT_TRUE(AttachImage());
  const struct {
    std::optional<DWORD> theme;
    bool dark;
  } cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {99, false}};
  for (const auto& c : cases) {
    // Only the stored value changes and the frame is not told, so the colours have to follow the
    // setting at the next call.
    SetExplorerValue(L"ColorTheme", c.theme);
    ASSERT_TRUE(explorer::CurrentThemeColors(*ctx, t));
    // ColorTheme 99 reads as 2, the desktop's choice, which is light without a portal.
    EXPECT_EQ(t.dark, c.dark);
    EXPECT_EQ(t.band, c.dark ? RGB(38, 38, 38) : RGB(245, 245, 250));
    EXPECT_EQ(t.text, c.dark ? RGB(232, 232, 232) : RGB(27, 27, 31));
  }
  SetExplorerValue(L"ColorTheme", std::nullopt);
  HFONT font = explorer::CreateUiFont(144);
  EXPECT_NE(font, nullptr);
  // The font belongs to the caller, who has to delete it.
  if (font) DeleteObject(font);
}

}  // namespace
