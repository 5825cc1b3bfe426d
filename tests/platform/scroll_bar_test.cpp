// The standard scroll bars: their state, the toolkit bar on the window's edge while the range
// is longer than the page, the client they take, and their actions as WM_VSCROLL / WM_HSCROLL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QWidget>

#include "platform/sys/metrics.h"
#include "platform/window/scroll_bar.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

using wintest::Recorder;

namespace {

// Takes the first scroll bar of that orientation among the widget's descendants, at whatever
// depth. Null means either that the window has no widget or that no such bar has been made, so
// callers assert on it before use.
QScrollBar* BarOf(HWND hwnd, Qt::Orientation orientation) {
  QWidget* w = plat::detail::WidgetOf(hwnd);
  if (!w) return nullptr;
  for (QScrollBar* b : w->findChildren<QScrollBar*>())
    if (b->orientation() == orientation) return b;
  return nullptr;
}

// Each test gets a shown 500 x 400 top-level window with a 300 x 200 child that carries both
// scroll styles. The child is the window under test; the parent is there to hold and show it.
class ScrollBars : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // Reset before the windows are created, so counts taken in a test include the messages of
    // their creation and showing.
    Recorder::Get().Reset();
    parent_ = CreateWindowExW(0, wintest::RecordingClass(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                              nullptr, nullptr);
    hwnd_ = CreateWindowExW(0, wintest::RecordingClass(), L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                            300, 200, parent_, nullptr, nullptr, nullptr);
    ShowWindow(parent_, SW_SHOW);
    wintest::Pump();
  }
  void TearDown() override {
    // Destroying the parent takes the child with it, so hwnd_ needs no call of its own.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    wintest::Pump();
  }
  void Set(int bar, int max, UINT page, int pos) {
    // The range starts at 0. The mask leaves out the track position, so the last 0 is not a value
    // being set.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, page, pos, 0};
    SetScrollInfo(hwnd_, bar, &si, TRUE);
  }
  HWND parent_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(ScrollBars, StateIsClampedAndReadBack) {
  Set(SB_VERT, 999, 200, 5000);
  SCROLLINFO si{sizeof si, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(hwnd_, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 999);
  EXPECT_EQ(si.nPage, 200u);
  EXPECT_EQ(si.nPos, 800);  // max - page + 1
  EXPECT_EQ(si.nTrackPos, 800);
  // The range 0 to 99 holds 100 units, so a page of 500 becomes 100. That leaves 99 - 100 + 1 = 0
  // as the one position, and -4 is raised to it.
  Set(SB_HORZ, 99, 500, -4);
  ASSERT_TRUE(GetScrollInfo(hwnd_, SB_HORZ, &si));
  EXPECT_EQ(si.nPage, 100u);  // the page is limited to the range
  EXPECT_EQ(si.nPos, 0);
  // 7 is none of the SB_ bar constants, so the call has to fail.
  EXPECT_FALSE(GetScrollInfo(hwnd_, 7, &si));
}

// A scaled size is rounded to the nearest pixel: 17 * 144 / 96 = 25.5 gives 26, and 17 * 192 / 96
// gives 34. A DPI of 0 is expected to give the same 17 as 96 does.
TEST(SystemMetricsForDpi, TheSizesThatFollowTheDpiScaleFrom96) {
  const struct {
    int index;
    UINT dpi;
    int expected;
  } cases[] = {
      {SM_CXVSCROLL, 96, 17},  {SM_CXVSCROLL, 144, 26},  {SM_CXVSCROLL, 192, 34}, {SM_CXVSCROLL, 0, 17},
      {SM_CYMENU, 144, 30},    {SM_CXMENUCHECK, 144, 23}, {SM_CYMENUCHECK, 120, 19},
      {SM_CXDRAG, 144, 4},  // a drag threshold is the desktop's, at every DPI
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetSystemMetricsForDpi(c.index, c.dpi), c.expected) << "metric " << c.index << " at " << c.dpi;
}

TEST_F(ScrollBars, ABarInUseTakesItsWidthFromTheClient) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // The styles alone take no room: until a range is set the client has the window's full width.
  EXPECT_EQ(client.right, 300);
  Set(SB_VERT, 999, 200, 0);
  EXPECT_TRUE(plat::ScrollBarShown(hwnd_, SB_VERT));
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  // Only the vertical bar was given a range, so the height stays whole.
  EXPECT_EQ(client.bottom, 200);
  RECT window{};
  GetWindowRect(hwnd_, &window);
  // The bar is cut out of the client; the window's outer size does not change.
  EXPECT_EQ(window.right - window.left, 300);
  EXPECT_GE(Recorder::Get().Count(WM_SIZE, hwnd_), 1);
  QScrollBar* bar = BarOf(hwnd_, Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  // Asks about visibility relative to the window's own widget, so the answer does not hang on
  // whether its ancestors are on screen.
  EXPECT_TRUE(bar->isVisibleTo(plat::detail::WidgetOf(hwnd_)));
  // The range no longer reaches past the page: the bar goes and the client is whole again.
  Set(SB_VERT, 99, 200, 0);
  EXPECT_FALSE(plat::ScrollBarShown(hwnd_, SB_VERT));
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 300);
}

TEST_F(ScrollBars, ActionsReachTheProcedure) {
  Set(SB_VERT, 999, 200, 100);
  int asked = -1;
  Recorder::Get().On(WM_VSCROLL, [&](HWND hwnd, WPARAM wParam, LPARAM, LRESULT& result) {
    asked = LOWORD(static_cast<DWORD>(wParam));
    // The procedure answers a line down with its own step.
    SCROLLINFO si{sizeof si, SIF_POS | SIF_TRACKPOS};
    GetScrollInfo(hwnd, SB_VERT, &si);
    // The mask is narrowed before writing back, so that only the position changes and the range
    // and page stay as they were.
    si.fMask = SIF_POS;
    si.nPos = asked == SB_THUMBTRACK ? si.nTrackPos : si.nPos + 33;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    result = 0;
    return true;
  });
  QScrollBar* bar = BarOf(hwnd_, Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  // No pump follows, so the message has to reach the procedure before triggerAction returns.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(asked, SB_LINEDOWN);
  // The procedure's own step counts, 100 + 33 = 133, and the toolkit bar must show that value and
  // not one from its own step.
  EXPECT_EQ(bar->value(), 133);
  SCROLLINFO si{sizeof si, SIF_POS};
  GetScrollInfo(hwnd_, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 133);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(asked, SB_TOP);
}

}  // namespace

namespace {

TEST(CaptureAndActivation, AnotherWindowTakingOverEndsTheCapture) {
  testenv::EnsureQtApp();
  Recorder::Get().Reset();
  HWND first = CreateWindowExW(0, wintest::RecordingClass(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  HWND child = CreateWindowExW(0, wintest::RecordingClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, first, nullptr,
                               nullptr, nullptr);
  ShowWindow(first, SW_SHOW);
  SetForegroundWindow(first);
  wintest::Pump();
  SetCapture(child);
  ASSERT_EQ(GetCapture(), child);
  HWND second = CreateWindowExW(0, wintest::RecordingClass(), L"", WS_OVERLAPPEDWINDOW, 400, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  ShowWindow(second, SW_SHOW);
  SetForegroundWindow(second);
  // Activation may arrive some event rounds later, so both queues are run up to 20 times before
  // the test gives up and skips.
  for (int i = 0; i < 20 && GetActiveWindow() != second; ++i) {
    wintest::Pump();
    QCoreApplication::processEvents();
  }
  if (GetActiveWindow() != second) GTEST_SKIP() << "the toolkit's platform does not move the activation";
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_GE(Recorder::Get().Count(WM_CAPTURECHANGED, child), 1);
  DestroyWindow(second);
  DestroyWindow(first);
  wintest::Pump();
}

}  // namespace
