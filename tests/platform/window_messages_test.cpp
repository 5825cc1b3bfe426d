// The message core: creation and destruction order, posting and sending across
// threads, the end of the loop, deleters of undelivered posts, timers, nested loops.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "platform/window/window_core.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

using wintest::Recorder;

namespace {

// The tests run on one thread and share its queue and the one Recorder, so SetUp and TearDown both
// clear what a test could leave to the next: windows, recorded messages, reactions, a quit
// request.
class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
    // Each test runs its own loop: forget that an earlier test's loop ended.
    auto q = plat::detail::CurrentQueue();
    // loopEnded belongs to the queue and is guarded by its mutex. Left true by a test that read
    // WM_QUIT, it would have sends from other threads refused, as
    // SendsReturnZeroOnceTheLoopHasEnded shows.
    std::lock_guard<std::mutex> lock(q->m);
    q->loopEnded = false;
  }
  void TearDown() override {
    // A test may have destroyed a window itself, or a child may have gone with its parent, so only
    // handles that are still windows are destroyed.
    for (HWND h : created_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    // Pump puts a quit request back and stops at it, so it cannot clear one. The plain
    // PeekMessageW loop after it takes the request out.
    wintest::Pump();
    // Leave no quit request behind for the next test.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Reset comes last because destroying the windows above still runs Recorder::Proc, which adds
    // to the record.
    Recorder::Get().Reset();
  }
  // Creates a 300 × 200 recording window and notes it for TearDown. A refused creation returns
  // null and is not noted; a different classStyle gives a different window class.
  HWND Make(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, UINT classStyle = 0) {
    HWND h = CreateWindowExW(0, wintest::RecordingClass(classStyle), L"rec", style, 10, 20, 300, 200, parent, nullptr,
                             nullptr, nullptr);
    if (h) created_.push_back(h);
    return h;
  }
  std::vector<HWND> created_;
};

// Waits (serving nothing) until the owner queue of hwnd holds a send from another thread.
void WaitUntilSendQueued(HWND hwnd) {
  auto obj = plat::detail::Lookup(hwnd);
  ASSERT_TRUE(obj);
  // The limit turns a send that never arrives into a failure here instead of a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    {
      // The lock is taken anew for each look and dropped before the yield, since the sender needs
      // the same mutex to add its entry.
      std::lock_guard<std::mutex> lock(obj->queue->m);
      if (!obj->queue->sent.empty()) return;
    }
    std::this_thread::yield();
  }
  FAIL() << "the send never reached the owner queue";
}

// Counts freed records. Atomic, because the deleter can also run for a worker thread that is
// ending.
std::atomic<int> g_deleted{0};
// Expects lParam to hold an int made with new. It counts after the delete, so the counter stands
// for records really freed.
void CountDeleter(UINT, WPARAM, LPARAM lp) {
  delete reinterpret_cast<int*>(lp);
  g_deleted.fetch_add(1);
}

}  // namespace

TEST_F(WindowMessages, CreationSendsItsMessagesInWindowsOrder) {
  HWND h = Make();
  ASSERT_TRUE(h);
  // Sequence drops every message not in this list, so others may come in between, but each of
  // these must come exactly once and in this order.
  const std::vector<UINT> expected = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
  EXPECT_EQ(Recorder::Get().Sequence(h, expected), expected);
  auto all = Recorder::Get().All();
  auto create = std::find_if(all.begin(), all.end(), [](auto& s) { return s.msg == WM_CREATE; });
  ASSERT_NE(create, all.end());
  const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(create->lParam);
  (void)cs;  // only valid during the call; its presence is what matters
  RECT rc{};
  ASSERT_TRUE(GetClientRect(h, &rc));
  // The client area is the full 300 × 200 passed to CreateWindowExW although the style asks for a
  // caption and border: the frame is not taken off the size.
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 200);
}

TEST_F(WindowMessages, DestructionGoesTopDownThenBottomUpAndKillsTheHandle) {
  HWND parent = Make();
  HWND child = Make(WS_CHILD | WS_VISIBLE, parent);
  ASSERT_TRUE(parent && child);
  Recorder::Get().Reset();
  ASSERT_TRUE(DestroyWindow(parent));
  // The handle is kept beside the message because the order across the two windows is the point;
  // Sequence returns message numbers alone.
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : Recorder::Get().All()) {
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  }
  const std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {parent, child}) {
    EXPECT_FALSE(IsWindow(h));
    // SetWindowLongPtrW also returns 0 when the old value was 0, so the error is cleared first and
    // then read to tell a failure from that.
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(h, WM_APP, 0, 0));
    EXPECT_EQ(SendMessageW(h, WM_APP, 0, 0), 0);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  }
  // A handle that never existed fails the same way.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
}

TEST_F(WindowMessages, RefusedCreationLeavesNoWindow) {
  Recorder::Get().On(WM_CREATE, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = -1;
    return true;
  });
  EXPECT_EQ(Make(), nullptr);
  // Counted over all windows, as the test never gets the handle. The window existed by the time
  // WM_CREATE said -1, so it is taken down with the usual pair of messages.
  EXPECT_EQ(Recorder::Get().Count(WM_DESTROY), 1);
  EXPECT_EQ(Recorder::Get().Count(WM_NCDESTROY), 1);
  // WM_NCCREATE comes before WM_CREATE and refuses with FALSE, not -1. The WM_CREATE reaction
  // above stays registered.
  Recorder::Get().On(WM_NCCREATE, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = FALSE;
    return true;
  });
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowMessages, UserDataPropertiesTextAndLookup) {
  HWND h = Make();
  int anchor = 0;
  // The call returns the value it replaces, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&anchor)), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&anchor));
  // WS_CAPTION is made of two bits, so the masked style is compared with the whole value; a test
  // for nonzero would pass with just one of them.
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION, static_cast<LONG_PTR>(WS_CAPTION));
  ASSERT_TRUE(SetPropW(h, L"PellavoLangKey", reinterpret_cast<HANDLE>(&anchor)));
  EXPECT_EQ(GetPropW(h, L"PellavoLangKey"), reinterpret_cast<HANDLE>(&anchor));
  EXPECT_EQ(RemovePropW(h, L"PellavoLangKey"), reinterpret_cast<HANDLE>(&anchor));
  EXPECT_EQ(GetPropW(h, L"PellavoLangKey"), nullptr);
  ASSERT_TRUE(SetWindowTextW(h, L"Pellavo – 사진"));
  wchar_t buf[64];
  // Seven letters, a space, the dash, a space and two syllables: 7 + 1 + 1 + 1 + 2 = 12. The
  // terminating null is written but not counted.
  EXPECT_EQ(GetWindowTextW(h, buf, 64), 12);
  EXPECT_STREQ(buf, L"Pellavo – 사진");
  EXPECT_EQ(FindWindowW(wintest::RecordingClass(), L"Pellavo – 사진"), h);
  EXPECT_EQ(FindWindowW(wintest::RecordingClass(), L"other"), nullptr);
  // Not made through Make, so TearDown does not know this window and the test destroys it itself
  // at the end.
  HWND msgOnly = CreateWindowExW(0, L"STATIC", L"PellavoIpcSender", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                 nullptr);
  ASSERT_TRUE(msgOnly);
  EXPECT_EQ(FindWindowW(L"STATIC", L"PellavoIpcSender"), nullptr);  // message-only windows are not found
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"STATIC", L"PellavoIpcSender"), msgOnly);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(msgOnly, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_TRUE(DestroyWindow(msgOnly));
}

TEST_F(WindowMessages, PostsFromManyThreadsArriveInOrderPerThreadAndQuitCarriesTheCode) {
  HWND h = Make();
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([h, t] {
      // wParam carries the thread number and lParam its running index, which lets the receiver
      // check the order of each thread separately.
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(PostMessageW(h, WM_APP + 1, static_cast<WPARAM>(t), i));
    });
  }
  // All 800 posts are queued before the quit request is made, so the loop below must deliver every
  // one of them before it sees WM_QUIT.
  for (auto& w : workers) w.join();
  PostQuitMessage(7);
  // next[t] is the index expected next from thread t. Posts of different threads may interleave
  // freely; a lost, doubled or swapped post of one thread breaks its count.
  std::vector<int> next(kThreads, 0);
  MSG msg{};
  int got = 0;
  BOOL r;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, and both end the loop; r is kept so that
  // the check below can tell them apart.
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    if (msg.message == WM_APP + 1) {
      EXPECT_EQ(msg.hwnd, h);
      EXPECT_EQ(static_cast<int>(msg.lParam), next[msg.wParam]++);
      ++got;
    }
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(got, kThreads * kPerThread);
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 1, h), kThreads * kPerThread);
}

TEST_F(WindowMessages, SendFromWorkerRunsOnTheOwnerThreadAndBlocksUntilHandled) {
  HWND h = Make();
  const DWORD uiThread = GetCurrentThreadId();
  std::atomic<bool> handled{false};
  Recorder::Get().On(WM_APP + 2, [&](HWND, WPARAM w, LPARAM, LRESULT& r) {
    handled = true;
    r = static_cast<LRESULT>(w * 2);
    return true;
  });
  Recorder::Get().On(WM_APP + 3, [](HWND, WPARAM, LPARAM, LRESULT&) {
    PostQuitMessage(0);
    return true;
  });
  LRESULT result = 0;
  bool handledWhenReturned = false;
  // result and handledWhenReturned are plain variables written by the worker; they are read only
  // after the join.
  std::thread worker([&] {
    result = SendMessageW(h, WM_APP + 2, 21, 0);
    // Read as soon as the send returns: it is true only if the send waited for the handler.
    handledWhenReturned = handled;
    // Posted after the send came back, so the loop on the UI thread cannot end while the send is
    // still waiting.
    PostMessageW(h, WM_APP + 3, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(handledWhenReturned);
  auto all = Recorder::Get().All();
  auto it = std::find_if(all.begin(), all.end(), [](auto& s) { return s.msg == WM_APP + 2; });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->thread, uiThread);
}

TEST_F(WindowMessages, WaitingSendReturnsZeroWhenTheWindowIsDestroyed) {
  HWND h = Make();
  // Starts at -1 so that the 0 checked below must come from SendMessageW.
  LRESULT result = -1;
  std::thread worker([&] { result = SendMessageW(h, WM_APP + 4, 0, 0); });
  // Without this wait the window could be gone before the send begins, and the test would cover a
  // send to a dead handle instead of one already waiting.
  WaitUntilSendQueued(h);
  // The owner thread destroys the window without reading its queue, so the waiting send is given
  // up and its message does not reach the procedure.
  DestroyWindow(h);
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 4), 0);
}

TEST_F(WindowMessages, SendsReturnZeroOnceTheLoopHasEnded) {
  HWND h = Make();
  LRESULT waiting = -1;
  std::thread early([&] { waiting = SendMessageW(h, WM_APP + 5, 0, 0); });
  WaitUntilSendQueued(h);
  // The UI thread ends its loop without serving the send, then joins the worker, as the
  // viewer's shutdown joins its threads: the worker must come back.
  PostQuitMessage(3);
  MSG msg;
  // Nothing is dispatched here, and nothing needs to be: a send from another thread is handled
  // inside GetMessageW, while DispatchMessageW is for posted messages.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  // GetMessageW served the send before it saw WM_QUIT, so it was handled; a send that
  // arrives after the loop ended is refused at once.
  early.join();
  LRESULT late = -1;
  // The late sends need their own threads, as a send from the owner thread calls the procedure
  // directly and does not go through the queue.
  std::thread after([&] { late = SendMessageW(h, WM_APP + 5, 0, 0); });
  after.join();
  EXPECT_EQ(late, 0);
  DWORD_PTR r = 1;
  std::thread timed([&] { EXPECT_EQ(SendMessageTimeoutW(h, WM_APP + 5, 0, 0, SMTO_BLOCK, 5000, &r), 0); });
  timed.join();
  // The one message is the early send; neither the late nor the timed one reached the procedure.
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 5), 1);
  (void)waiting;
}

TEST_F(WindowMessages, UndeliveredPostsGoToTheirDeleter) {
  g_deleted = 0;
  HWND h = Make();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessageWithDeleter(h, WM_APP + 7, 0, reinterpret_cast<LPARAM>(new int(i)), &CountDeleter));
  DestroyWindow(h);
  // Read right after DestroyWindow with no pumping between: the pending posts are freed during the
  // destruction itself.
  EXPECT_EQ(g_deleted.load(), 3);
  // A post to a dead window fails and still frees the record.
  EXPECT_FALSE(plat::PostMessageWithDeleter(h, WM_APP + 7, 0, reinterpret_cast<LPARAM>(new int(9)), &CountDeleter));
  EXPECT_EQ(g_deleted.load(), 4);
  // A delivered post is the handler's: no deleter.
  HWND live = Make();
  // The handler now owns the int and frees it. If the deleter ran as well, the int would be freed
  // twice and the count would go past 4.
  Recorder::Get().On(WM_APP + 7, [](HWND, WPARAM, LPARAM lp, LRESULT&) {
    delete reinterpret_cast<int*>(lp);
    return true;
  });
  ASSERT_TRUE(plat::PostMessageWithDeleter(live, WM_APP + 7, 0, reinterpret_cast<LPARAM>(new int(1)), &CountDeleter));
  wintest::Pump();
  EXPECT_EQ(g_deleted.load(), 4);
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 7, live), 1);
  // Posts left in the queue of a thread that ends are freed with the thread.
  std::atomic<HWND> workerWindow{nullptr};
  // The worker creates a window, posts two records to it and ends without reading its queue, so
  // the count goes from 4 to 6.
  std::thread worker([&] {
    HWND w = CreateWindowExW(0, wintest::RecordingClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    workerWindow = w;
    for (int i = 0; i < 2; ++i) plat::PostMessageWithDeleter(w, WM_APP + 7, 0, reinterpret_cast<LPARAM>(new int(i)), &CountDeleter);
  });
  worker.join();
  EXPECT_EQ(g_deleted.load(), 6);
  EXPECT_FALSE(IsWindow(workerWindow.load()));  // its windows went with it
}

namespace {
// A timer procedure gets no pointer of the caller's, so its count has to be global.
std::atomic<int> g_timerProcCalls{0};
// Counts only a call with the expected message and id, so the later check for 1 also covers the
// arguments.
void OnTimerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER && id == 9) g_timerProcCalls.fetch_add(1);
}
}  // namespace

TEST_F(WindowMessages, TimersByIdReplaceKillAndNeverPileUp) {
  HWND h = Make();
  ASSERT_EQ(SetTimer(h, 5, 10, nullptr), 5u);
  ASSERT_EQ(SetTimer(h, 6, 10, nullptr), 6u);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // many periods pass unserved
  wintest::Pump();
  // 120 ms hold about 12 periods of 10 ms. Two timers that queued every period would give some 24
  // ticks; a due timer gives one, so the count is 2.
  EXPECT_EQ(Recorder::Get().Count(WM_TIMER, h), 2);  // one tick each, not one per period
  // Replacing a timer keeps one timer under the id; killing it stops it.
  ASSERT_EQ(SetTimer(h, 5, 10, nullptr), 5u);
  ASSERT_TRUE(KillTimer(h, 6));
  EXPECT_FALSE(KillTimer(h, 6));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // Reset after the sleep and before the pump, so only ticks delivered by this one pump are
  // counted.
  Recorder::Get().Reset();
  wintest::Pump();
  auto all = Recorder::Get().All();
  int fives = 0, sixes = 0;
  for (auto& s : all) {
    // wParam is the timer id. Anything other than 5 counts as a six, so a tick under an unexpected
    // id fails the test too.
    if (s.msg == WM_TIMER) (s.wParam == 5 ? fives : sixes)++;
  }
  EXPECT_EQ(fives, 1);
  EXPECT_EQ(sixes, 0);
  // A timer with its own procedure does not reach the window procedure.
  g_timerProcCalls = 0;
  KillTimer(h, 5);
  ASSERT_TRUE(SetTimer(h, 9, 10, &OnTimerProc));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Recorder::Get().Reset();
  wintest::Pump();
  EXPECT_EQ(g_timerProcCalls.load(), 1);
  EXPECT_EQ(Recorder::Get().Count(WM_TIMER, h), 0);
  // Destroying the window ends its timers.
  DestroyWindow(h);
  EXPECT_FALSE(KillTimer(h, 9));
}

TEST_F(WindowMessages, NestedQtModalLoopKeepsDispatchingPostsSendsAndTimers) {
  HWND h = Make();
  // Points to the dialog on the reaction's stack while its loop runs and is null otherwise, so the
  // timer reaction can tell whether there is a dialog to close.
  QDialog* dialog = nullptr;
  std::atomic<bool> postSeen{false}, sendSeen{false};
  DWORD_PTR sendResult = 0;
  std::thread worker;
  Recorder::Get().On(WM_APP + 10, [&](HWND hwnd, WPARAM, LPARAM, LRESULT&) {
    QDialog d;
    dialog = &d;
    // From inside the dialog's own loop: a post and a send from a worker, and a timer.
    worker = std::thread([hwnd, &sendResult] {
      // The UI thread is inside the WM_APP + 10 reaction, so only the dialog's own loop can serve
      // this send. The timeout keeps a loop that does not serve it from blocking the worker
      // forever.
      SendMessageTimeoutW(hwnd, WM_APP + 12, 0, 0, SMTO_BLOCK, 10000, &sendResult);
      // Posted only after the send has returned, so postSeen also means that the worker is done
      // sending.
      PostMessageW(hwnd, WM_APP + 11, 0, 0);
    });
    SetTimer(hwnd, 77, 10, nullptr);
    d.exec();
    dialog = nullptr;
    KillTimer(hwnd, 77);
    // The dialog's loop is over by now; this ends the outer GetMessageW loop of the test.
    PostQuitMessage(0);
    return true;
  });
  Recorder::Get().On(WM_APP + 12, [&](HWND, WPARAM, LPARAM, LRESULT& r) {
    sendSeen = true;
    r = 12;
    return true;
  });
  Recorder::Get().On(WM_APP + 11, [&](HWND, WPARAM, LPARAM, LRESULT&) {
    postSeen = true;
    return true;
  });
  Recorder::Get().On(WM_TIMER, [&](HWND, WPARAM id, LPARAM, LRESULT&) {
    // Closes the dialog on the first tick after the post was seen. exec therefore returns only if
    // both the post and the timer got through the nested loop.
    if (id == 77 && postSeen && dialog) dialog->done(0);
    return true;
  });
  PostMessageW(h, WM_APP + 10, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  worker.join();
  EXPECT_TRUE(sendSeen);
  EXPECT_TRUE(postSeen);
  EXPECT_EQ(sendResult, 12u);
}

TEST_F(WindowMessages, WaitServingSentMessagesLetsAWorkerInASendFinish) {
  HWND h = Make();
  Recorder::Get().On(WM_APP + 13, [](HWND, WPARAM, LPARAM, LRESULT& r) {
    r = 1;
    return true;
  });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    SendMessageW(h, WM_APP + 13, 0, 0);
    done = true;
  });
  // A drain that waits for the worker while the worker waits for us.
  EXPECT_TRUE(plat::WaitServingSentMessages([&] { return done.load(); }, 10000));
  worker.join();
  EXPECT_EQ(Recorder::Get().Count(WM_APP + 13, h), 1);
}

TEST_F(WindowMessages, AWorkerThreadRunsItsOwnLoopWithoutQt) {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> workerTid{0};
  // Reactions are shared by all recording windows but run on the thread of the window, so
  // PostQuitMessage here ends the worker's loop and not the test's.
  Recorder::Get().On(WM_DESTROY, [](HWND, WPARAM, LPARAM, LRESULT&) {
    PostQuitMessage(4);
    return true;
  });
  Recorder::Get().On(WM_APP + 20, [](HWND h, WPARAM, LPARAM, LRESULT& r) {
    SetTimer(h, 1, 10, nullptr);
    r = 20;
    return true;
  });
  // The chain to the end: the tick posts WM_CLOSE, whose default handling destroys the window,
  // WM_DESTROY posts quit code 4, and the worker's GetMessageW returns 0. Killing the timer first
  // keeps it to one tick.
  Recorder::Get().On(WM_TIMER, [](HWND h, WPARAM id, LPARAM, LRESULT&) {
    KillTimer(h, id);
    PostMessageW(h, WM_CLOSE, 0, 0);
    return true;
  });
  int exitCode = -1;
  std::thread worker([&] {
    workerTid = GetCurrentThreadId();
    HWND h = CreateWindowExW(0, wintest::RecordingClass(), L"worker", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
    // Published only after creation has returned; the test thread spins on this value before it
    // sends anything.
    hwnd = h;
    MSG msg;
    BOOL r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    exitCode = static_cast<int>(msg.wParam);
  });
  while (!hwnd.load()) std::this_thread::yield();
  EXPECT_EQ(plat::detail::WidgetOf(hwnd), nullptr);  // windows of other threads are not Qt widgets
  // A send from here waits on the worker's own loop; the worker's handler arms a timer
  // whose tick closes the window, which ends that loop.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 20, 0, 0), 20);
  worker.join();
  EXPECT_EQ(exitCode, 4);
  EXPECT_FALSE(IsWindow(hwnd));
  // Shown without a widget, the window was painted from its queue, once.
  EXPECT_EQ(Recorder::Get().Count(WM_PAINT), 1);
  for (auto& s : Recorder::Get().All()) EXPECT_EQ(s.thread, workerTid.load());
}

TEST_F(WindowMessages, CaptureAndFocusTellTheWindowsThatLoseThem) {
  HWND a = Make();
  HWND b = Make();
  Recorder::Get().Reset();
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  ASSERT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  std::vector<std::pair<HWND, LPARAM>> changes;
  for (auto& s : Recorder::Get().All()) {
    if (s.msg == WM_CAPTURECHANGED) changes.emplace_back(s.hwnd, s.lParam);
  }
  // lParam names the window that takes the capture. Window a loses it to b, then b loses it to
  // nobody, hence 0; the first SetCapture took it from no window and sends no such message.
  const std::vector<std::pair<HWND, LPARAM>> expected = {{a, reinterpret_cast<LPARAM>(b)}, {b, 0}};
  EXPECT_EQ(changes, expected);
  Recorder::Get().Reset();
  SetFocus(a);
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  // A null handle takes in the messages of both windows: a gains the focus, a loses it, b gains
  // it.
  const auto seq = Recorder::Get().Sequence(nullptr, {WM_SETFOCUS, WM_KILLFOCUS});
  const std::vector<UINT> focusOrder = {WM_SETFOCUS, WM_KILLFOCUS, WM_SETFOCUS};
  EXPECT_EQ(seq, focusOrder);
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr);
}
