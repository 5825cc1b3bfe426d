// Moving a top-level window into another as a child and back: it stays the same window with
// the same data, timers, paint and input, is reached only through its parent while a child,
// and takes back its frame and its class socket on top.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <thread>

#include "platform/ipc/copydata.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

using wintest::Recorder;

namespace {

// Published for IPC in SetUp, unlike the class of the frame, so the viewer window has a class
// socket to give up and take back.
constexpr const wchar_t* kClass = L"WinTestReparented";

// Looks only for the file at the socket's path and does not connect. An empty path counts as no
// socket.
bool SocketExists() {
  struct stat st;
  const std::string path = plat::ipc::SocketPathForClass(kClass);
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Null when the handle is unknown or has no widget behind it.
QWidget* WidgetOf(HWND h) {
  auto obj = plat::detail::Lookup(h);
  return obj ? obj->widget.data() : nullptr;
}

// The callback for EnumThreadWindows: lParam carries the vector to fill, and TRUE keeps the
// enumeration going.
BOOL Collect(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// EnumThreadWindows lists the top-level windows of the thread, so a window that has become a child
// must drop out.
bool Listed(HWND h) {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(&all));
  return std::find(all.begin(), all.end(), h) != all.end();
}

// Serves the queue until `msg` reached `hwnd` once more, at most two seconds.
bool Reaches(HWND hwnd, UINT msg) {
  // Only messages recorded after this point count, so the message waited for must still be due or
  // queued when the function is called.
  const int before = Recorder::Get().Count(msg, hwnd);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    // Qt's events and the thread's message queue are both served, since a paint or an input event
    // may start as the one and arrive as the other.
    QCoreApplication::processEvents();
    wintest::Pump();
    if (Recorder::Get().Count(msg, hwnd) > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Starts each test with two separate top-level windows. IntoFrame and BackOnTop must alternate,
// beginning with IntoFrame, because each asserts the parent that the other one left.
class WindowReparent : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
    // A class name can be registered only once in a process, while SetUp runs for every test.
    static bool registered = false;
    if (!registered) {
      registered = true;
      plat::ipc::PublishWindowClass(kClass);
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Recorder::Proc;
      wc.lpszClassName = kClass;
      RegisterClassExW(&wc);
    }
    frame_ = CreateWindowExW(0, wintest::RecordingClass(), L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                             800, 600, nullptr, nullptr, nullptr, nullptr);
    viewer_ = CreateWindowExW(0, kClass, L"viewer", WS_POPUP | WS_VISIBLE, 400, 100, 500, 400, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    // The viewer goes first, so this works whether the test left it inside the frame or on top.
    for (HWND h : {viewer_, frame_})
      if (IsWindow(h)) DestroyWindow(h);
    wintest::Pump();
    Recorder::Get().Reset();
  }
  // The style becomes WS_CHILD before the parent changes, and the size is set last, in the frame's
  // coordinates: 560 high from y = 40 fills the frame's 600. SetParent returns the old parent,
  // null for a top-level window.
  void IntoFrame() {
    SetWindowLongPtrW(viewer_, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    ASSERT_EQ(SetParent(viewer_, frame_), nullptr);
    SetWindowPos(viewer_, nullptr, 0, 40, 800, 560, SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  // The same three steps in reverse: a top-level style first, then no parent, then a position on
  // the screen again. SWP_FRAMECHANGED makes the new style's frame take effect.
  void BackOnTop(DWORD style) {
    SetWindowLongPtrW(viewer_, GWL_STYLE, style | WS_VISIBLE);
    ASSERT_EQ(SetParent(viewer_, nullptr), frame_);
    SetWindowPos(viewer_, nullptr, 400, 100, 500, 400, SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  HWND frame_ = nullptr;
  HWND viewer_ = nullptr;
};

TEST_F(WindowReparent, AChildKeepsItsDataTimersPaintAndInput) {
  ASSERT_TRUE(frame_ && viewer_);
  // User data, property and timer are set before the move and are not set again, so finding them
  // afterwards shows that the window was kept and not created anew.
  SetWindowLongPtrW(viewer_, GWLP_USERDATA, 42);
  SetPropW(viewer_, L"mark", reinterpret_cast<HANDLE>(7));
  SetTimer(viewer_, 5, 10, nullptr);
  IntoFrame();
  EXPECT_TRUE(IsWindow(viewer_));
  EXPECT_TRUE(IsChild(frame_, viewer_));
  EXPECT_EQ(WidgetOf(viewer_)->parentWidget(), WidgetOf(frame_));
  EXPECT_EQ(GetWindowLongPtrW(viewer_, GWLP_USERDATA), 42);
  EXPECT_EQ(GetPropW(viewer_, L"mark"), reinterpret_cast<HANDLE>(7));
  RECT r{};
  GetClientRect(viewer_, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 560);
  EXPECT_TRUE(Reaches(viewer_, WM_TIMER));
  InvalidateRect(viewer_, nullptr, FALSE);
  EXPECT_TRUE(Reaches(viewer_, WM_PAINT));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // The event goes straight to the widget, as if Qt had delivered the key. The window procedure
  // must then see it as WM_KEYDOWN, which Reaches waits for.
  QCoreApplication::sendEvent(WidgetOf(viewer_), &key);
  EXPECT_TRUE(Reaches(viewer_, WM_KEYDOWN));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(WidgetOf(viewer_), &click);
  EXPECT_TRUE(Reaches(viewer_, WM_LBUTTONDOWN));
  KillTimer(viewer_, 5);
}

TEST_F(WindowReparent, AChildIsFoundOnlyThroughItsParentAndLeavesItsSocket) {
  ASSERT_TRUE(frame_ && viewer_);
  EXPECT_EQ(FindWindowW(kClass, nullptr), viewer_);
  EXPECT_TRUE(SocketExists());
  EXPECT_TRUE(Listed(viewer_));
  IntoFrame();
  // FindWindowW searches top-level windows only, and the socket goes at the same time, so other
  // processes have no way to reach the window by its class while it is a child.
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  EXPECT_FALSE(SocketExists());
  EXPECT_FALSE(Listed(viewer_));
  EXPECT_TRUE(Listed(frame_));
  BackOnTop(WS_POPUP);
  EXPECT_EQ(FindWindowW(kClass, nullptr), viewer_);
  EXPECT_TRUE(SocketExists());
  EXPECT_TRUE(Listed(viewer_));
}

TEST_F(WindowReparent, BackOnTopTheFrameFollowsTheStyle) {
  ASSERT_TRUE(frame_ && viewer_);
  const struct {
    DWORD style;
    bool frameless;
  } cases[] = {{WS_POPUP, true}, {WS_OVERLAPPEDWINDOW, false}, {WS_POPUP | WS_THICKFRAME, true}};
  for (const auto& c : cases) {
    IntoFrame();
    BackOnTop(c.style);
    // Asked for again in each round, after the move, so the checks look at the widget the window
    // has now.
    QWidget* w = WidgetOf(viewer_);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless) << std::hex << c.style;
    EXPECT_EQ(GetParent(viewer_), nullptr);
    RECT r{};
    GetWindowRect(viewer_, &r);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
  }
}

TEST_F(WindowReparent, AStyleChangedOnTopTakesEffectWithFrameChanged) {
  ASSERT_TRUE(frame_ && viewer_);
  QWidget* w = WidgetOf(viewer_);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  const struct {
    DWORD style;
    bool frameless;
  } steps[] = {{WS_OVERLAPPEDWINDOW, false}, {WS_POPUP, true}, {WS_POPUP | WS_CAPTION, false}};
  for (const auto& step : steps) {
    SetWindowLongPtrW(viewer_, GWL_STYLE, step.style | WS_VISIBLE);
    // Position, size and order are all left alone, so the call does nothing but apply the changed
    // style.
    SetWindowPos(viewer_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(w->windowFlags().testFlag(Qt::FramelessWindowHint), step.frameless) << std::hex << step.style;
    // Qt hides a widget when its window flags change, so it has to be shown again; both the window
    // and the widget are checked.
    EXPECT_TRUE(IsWindowVisible(viewer_));
    EXPECT_TRUE(w->isVisible());
  }
  // Without SWP_FRAMECHANGED the widget keeps the frame it has.
  SetWindowLongPtrW(viewer_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  SetWindowPos(viewer_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  // The last step left a frame through WS_CAPTION. The style is a bare WS_POPUP now, but the
  // widget still has that frame.
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(WindowReparent, ManyRoundTripsKeepOneWindowAndItsTimer) {
  ASSERT_TRUE(frame_ && viewer_);
  SetTimer(viewer_, 9, 10, nullptr);
  // The timer is set once, before 200 moves in and out. A second window, a lost socket or a
  // dropped timer would show in the checks after the loop.
  for (int i = 0; i < 200; ++i) {
    IntoFrame();
    BackOnTop(WS_POPUP);
  }
  EXPECT_TRUE(IsWindow(viewer_));
  EXPECT_EQ(GetParent(viewer_), nullptr);
  EXPECT_EQ(FindWindowW(kClass, nullptr), viewer_);
  EXPECT_TRUE(SocketExists());
  EXPECT_TRUE(Reaches(viewer_, WM_TIMER));
  KillTimer(viewer_, 9);
}

TEST_F(WindowReparent, TheOwnerOfATopLevelWindowIsItsTransientParent) {
  ASSERT_TRUE(frame_ && viewer_);
  // On a top-level window this sets the owner, not the parent. The call returns the previous
  // owner: none here, and the frame when it is cleared below.
  EXPECT_EQ(SetWindowLongPtrW(viewer_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame_)), 0);
  EXPECT_EQ(GetWindowLongPtrW(viewer_, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(frame_));
  QWindow* handle = WidgetOf(viewer_)->windowHandle();
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->transientParent(), WidgetOf(frame_)->windowHandle());
  EXPECT_EQ(SetWindowLongPtrW(viewer_, GWLP_HWNDPARENT, 0), reinterpret_cast<LONG_PTR>(frame_));
  EXPECT_EQ(handle->transientParent(), nullptr);
  EXPECT_EQ(FindWindowW(kClass, nullptr), viewer_);  // an owned window stays top-level
}

}  // namespace
