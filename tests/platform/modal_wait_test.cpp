// The modal wait on a worker: other messages are dispatched while it runs, the guarded
// windows lose their keys and close requests, and a quit request outlives the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/window/modal_wait.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

using wintest::Recorder;

class ModalWait : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
    // The flag belongs to the thread's message queue and not to the fixture, so it is put back for
    // each test, under the queue's mutex.
    auto q = plat::detail::CurrentQueue();
    std::lock_guard<std::mutex> lock(q->m);
    q->loopEnded = false;
  }
  void TearDown() override {
    // Destroying a parent also destroys its children, so a later handle in the list may already be
    // gone.
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    wintest::Pump();
    MSG m;
    // Empties the queue, a left-over WM_QUIT included, so that nothing reaches the next test.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    Recorder::Get().Reset();
  }
  HWND Make(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr) {
    HWND h = CreateWindowExW(0, wintest::RecordingClass(), L"rec", style, 10, 20, 300, 200, parent, nullptr, nullptr,
                             nullptr);
    if (h) created_.push_back(h);
    return h;
  }
  std::vector<HWND> created_;
};

TEST_F(ModalWait, GuardedWindowsLoseKeysAndClosesWhileOtherMessagesArrive) {
  HWND guarded = Make();
  HWND child = Make(WS_CHILD | WS_VISIBLE, guarded);
  HWND other = Make();
  ASSERT_TRUE(guarded && child && other);
  std::atomic<bool> pumped{false};
  // Runs on the UI thread and lets the worker finish. The flag is atomic because the worker reads
  // it from its own thread.
  Recorder::Get().On(WM_USER, [&](HWND, WPARAM, LPARAM, LRESULT&) {
    pumped = true;
    return true;
  });
  // Posted ahead of everything else: the wait must go on past the quit request and still leave it
  // for the loop at the end.
  PostQuitMessage(7);
  PostMessageW(guarded, WM_KEYDOWN, 'A', 0);
  PostMessageW(child, WM_CHAR, 'a', 0);
  PostMessageW(guarded, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(guarded, WM_CLOSE, 0, 0);
  PostMessageW(other, WM_KEYDOWN, 'B', 0);
  PostMessageW(guarded, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // Posted last, so the worker can end only after the messages before it were dispatched or
  // dropped.
  PostMessageW(guarded, WM_USER, 0, 0);
  bool workRan = false;
  ASSERT_TRUE(plat::RunWorkPumping(
      [&] {
        while (!pumped) std::this_thread::yield();  // ends only after the UI thread dispatched
        workRan = true;
      },
      {guarded}));
  EXPECT_TRUE(workRan);
  EXPECT_EQ(Recorder::Get().Count(WM_KEYDOWN, guarded), 0);
  // Only the parent is in the guarded list, so this shows that its children are covered too.
  EXPECT_EQ(Recorder::Get().Count(WM_CHAR, child), 0);
  EXPECT_EQ(Recorder::Get().Count(WM_CLOSE, guarded), 0);
  EXPECT_EQ(Recorder::Get().Count(WM_KEYDOWN, other), 1);
  EXPECT_EQ(Recorder::Get().Count(WM_USER, guarded), 1);
  EXPECT_TRUE(IsWindow(guarded));
  MSG m{};
  bool quit = false;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(m.wParam, 7u);
    }
  EXPECT_TRUE(quit);
}

TEST(ModalWaitFilter, DropsOnlyKeysAndClosesOfTheGuardedWindows) {
  // Made-up handles that belong to no window; the filter only has to compare them.
  HWND a = reinterpret_cast<HWND>(0x10), b = reinterpret_cast<HWND>(0x20);
  struct Case {
    UINT msg;
    WPARAM wParam;
    HWND to;
    bool dropped;
  };
  // The system uses the low four bits of a WM_SYSCOMMAND wParam, so SC_CLOSE | 3 must still count
  // as a close. The key range ends between 0x109, which is dropped, and 0x10A, which is kept. A
  // message without a window is never held back.
  const Case cases[] = {
      {WM_KEYDOWN, 'A', a, true},         {0x109, 0, a, true},          {WM_CLOSE, 0, a, true},
      {WM_SYSCOMMAND, SC_CLOSE | 3, a, true}, {WM_SYSCOMMAND, SC_MINIMIZE, a, false},
      {0x10A, 0, a, false},               {WM_PAINT, 0, a, false},      {WM_KEYDOWN, 'A', b, false},
      {WM_CLOSE, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    MSG m{};
    m.hwnd = c.to;
    m.message = c.msg;
    m.wParam = c.wParam;
    EXPECT_EQ(plat::IsDroppedDuringModalWait(m, {a}), c.dropped) << std::hex << c.msg << " " << c.wParam;
  }
}

}  // namespace
