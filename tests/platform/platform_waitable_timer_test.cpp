/*
 * Checks waitable timers together with registered waits: a test arms a timer with a relative due
 * time, the registered wait takes the expiry and runs a callback on the wait thread, and the test
 * thread checks counts, results and error codes. The callbacks receive a pointer to an object on
 * the test's stack, so the wait is ended before that object goes. Cancelling and unregistering are
 * tried both from the test thread and from inside the callback, where waiting for the callback
 * would never end.
 */
#include "platform/sys/waitable_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

// Shared between the wait thread, which counts, and the test thread, which waits; the callback and
// both methods take the mutex.
struct Counter {
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  int timeouts = 0;
  static void Callback(void* self, BOOLEAN timedOut) {
    auto* c = static_cast<Counter*>(self);
    std::lock_guard<std::mutex> lock(c->m);
    ++c->calls;
    if (timedOut) ++c->timeouts;
    c->cv.notify_all();
  }
  // Waits for a running total, not for new calls: a second expiry is awaited with 2. The predicate
  // also accepts calls made before the wait began; after 10 seconds without them the result is
  // false.
  bool WaitCalls(int n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= n; });
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(m);
    return calls;
  }
};

// A negative due time counts from now in 100 ns units, while a positive one would be an absolute
// time. 20000 becomes -20000, which is 2 ms from now.
LARGE_INTEGER Relative100ns(std::int64_t units) {
  LARGE_INTEGER d;
  d.QuadPart = -units;
  return d;
}

// Without the manual-reset flag, a wait that is satisfied also resets the timer, so one expiry
// serves one wait. The caller closes the handle.
HANDLE NewTimer() {
  return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                SYNCHRONIZE | TIMER_MODIFY_STATE);
}

}  // namespace

TEST(WaitableTimer, AOneShotTimerRunsTheCallbackOnceOnTheWaitThread) {
  HANDLE timer = NewTimer();
  ASSERT_NE(timer, nullptr);
  Counter c;
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, timer, &Counter::Callback, &c, INFINITE, WT_EXECUTEINWAITTHREAD));
  const LARGE_INTEGER due = Relative100ns(20000);  // 2 ms
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  ASSERT_TRUE(c.WaitCalls(1));
  // Re-armed, it fires again; the expiry was consumed by the wait, not left signalled.
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  ASSERT_TRUE(c.WaitCalls(2));
  // INVALID_HANDLE_VALUE makes this wait until running callbacks have ended, so afterwards the
  // timeouts can be read without the lock and the counter can go out of scope.
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(c.Calls(), 2);
  EXPECT_EQ(c.timeouts, 0);
  EXPECT_FALSE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));  // gone
  EXPECT_TRUE(CloseHandle(timer));
}

TEST(WaitableTimer, CancelDropsAnExpiryNoWaitHasTakenYet) {
  HANDLE timer = NewTimer();
  ASSERT_NE(timer, nullptr);
  const LARGE_INTEGER due = Relative100ns(1);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // long expired
  ASSERT_TRUE(CancelWaitableTimer(timer));
  Counter c;
  HANDLE wait = nullptr;
  // Registered only after the cancel: an expiry that had survived would be taken either by this
  // wait, giving one call, or by the direct wait below, so both are checked.
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, timer, &Counter::Callback, &c, INFINITE, WT_EXECUTEINWAITTHREAD));
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_EQ(c.Calls(), 0);
  // Without a cancel the same expiry is there to take.
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(timer, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(timer));
}

TEST(WaitableTimer, CancelWaitsForACallbackInProgress) {
  HANDLE timer = NewTimer();
  ASSERT_NE(timer, nullptr);
  struct Blocking {
    std::atomic<bool> entered{false}, release{false}, finished{false};
    static void Callback(void* self, BOOLEAN) {
      auto* b = static_cast<Blocking*>(self);
      b->entered = true;
      while (!b->release) std::this_thread::yield();
      b->finished = true;
    }
  } b;
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, timer, &Blocking::Callback, &b, INFINITE, WT_EXECUTEINWAITTHREAD));
  const LARGE_INTEGER due = Relative100ns(1);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  while (!b.entered) std::this_thread::yield();
  // The cancel blocks the test thread while the callback spins, so another thread must set the
  // release flag. The 30 ms delay gives the cancel time to start while the callback is still held.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    b.release = true;
  });
  ASSERT_TRUE(CancelWaitableTimer(timer));
  EXPECT_TRUE(b.finished);  // the cancel returned only after the callback did
  releaser.join();
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  EXPECT_TRUE(CloseHandle(timer));
}

TEST(WaitableTimer, CancelAndUnregisterFromTheCallbackItselfDoNotWait) {
  // A callback cannot wait for itself: its cancel returns at once, and its unregister
  // answers ERROR_IO_PENDING and lets the wait end when the callback returns.
  struct SelfStop {
    HANDLE timer = nullptr;
    HANDLE wait = nullptr;
    bool unregister = false;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    BOOL result = TRUE;
    DWORD error = 0;
    static void Callback(void* self, BOOLEAN) {
      auto* s = static_cast<SelfStop*>(self);
      const BOOL r = s->unregister ? UnregisterWaitEx(s->wait, INVALID_HANDLE_VALUE) : CancelWaitableTimer(s->timer);
      // The error code belongs to the calling thread, so it is read here in the callback, before
      // locking or any other call could change it.
      const DWORD e = GetLastError();
      std::lock_guard<std::mutex> lock(s->m);
      s->result = r;
      s->error = e;
      s->done = true;
      s->cv.notify_all();
    }
  };
  for (bool unregister : {false, true}) {
    SCOPED_TRACE(unregister ? "unregister" : "cancel");
    SelfStop s;
    s.unregister = unregister;
    s.timer = NewTimer();
    ASSERT_NE(s.timer, nullptr);
    ASSERT_TRUE(
        RegisterWaitForSingleObject(&s.wait, s.timer, &SelfStop::Callback, &s, INFINITE, WT_EXECUTEINWAITTHREAD));
    // Armed only after registration has stored the wait handle, because the callback reads that
    // handle without the lock.
    const LARGE_INTEGER due = Relative100ns(1);
    ASSERT_TRUE(SetWaitableTimer(s.timer, &due, 0, nullptr, nullptr, FALSE));
    std::unique_lock<std::mutex> lock(s.m);
    ASSERT_TRUE(s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return s.done; }));
    lock.unlock();
    if (unregister) {
      EXPECT_FALSE(s.result);
      EXPECT_EQ(s.error, ERROR_IO_PENDING);
      EXPECT_FALSE(UnregisterWaitEx(s.wait, INVALID_HANDLE_VALUE));  // already given up
    } else {
      EXPECT_TRUE(s.result);
      // Cancelling the timer leaves the wait registered, so it still has to be ended from here,
      // and that succeeds.
      EXPECT_TRUE(UnregisterWaitEx(s.wait, INVALID_HANDLE_VALUE));
    }
    EXPECT_TRUE(CloseHandle(s.timer));
  }
}

TEST(WaitableTimer, RefusesWhatItCannotDo) {
  EXPECT_EQ(CreateWaitableTimerExW(nullptr, L"named", 0, TIMER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HANDLE timer = NewTimer();
  const LARGE_INTEGER due = Relative100ns(10);
  // A negative period is refused, even though a negative due time is valid.
  EXPECT_FALSE(SetWaitableTimer(timer, &due, -1, nullptr, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE wait = nullptr;
  EXPECT_FALSE(RegisterWaitForSingleObject(&wait, nullptr, [](void*, BOOLEAN) {}, nullptr, INFINITE, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CloseHandle(timer));
  // The handle has just been closed, so cancelling through it must fail.
  EXPECT_FALSE(CancelWaitableTimer(timer));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WaitableTimer, TheWaitThreadsPostedTimerMessageReachesTheWindow) {
  // The animation clock's road: no SetTimer under the id, yet the posted WM_TIMER arrives;
  // a timer of the window's own that was killed stays silent.
  testenv::EnsureQtApp();
  wintest::Recorder::Get().Reset();
  HWND h = CreateWindowExW(0, wintest::RecordingClass(), L"t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  HANDLE timer = NewTimer();
  struct Target {
    HWND hwnd;
    // Runs on the wait thread and only posts; the window gets the message when the test thread
    // pumps.
    static void Post(void* self, BOOLEAN) { PostMessageW(static_cast<Target*>(self)->hwnd, WM_TIMER, 101, 0); }
  } target{h};
  HANDLE wait = nullptr;
  ASSERT_TRUE(RegisterWaitForSingleObject(&wait, timer, &Target::Post, &target, INFINITE, WT_EXECUTEINWAITTHREAD));
  const LARGE_INTEGER due = Relative100ns(1);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  ASSERT_EQ(SetTimer(h, 7, 1, nullptr), 7u);
  // No messages are pumped during this sleep, so the 1 ms timer 7 falls due but is killed before
  // its message can be delivered.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(KillTimer(h, 7));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (wintest::Recorder::Get().Count(WM_TIMER, h) == 0 && std::chrono::steady_clock::now() < end) {
    wintest::Pump();
    std::this_thread::yield();
  }
  EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
  // No further post can come once the wait is unregistered, so this last pump brings in whatever
  // is still queued. A duplicate or a late message from timer 7 would then show in the checks
  // below.
  wintest::Pump();
  int timers = 0;
  for (const auto& seen : wintest::Recorder::Get().All())
    if (seen.msg == WM_TIMER && seen.hwnd == h) {
      EXPECT_EQ(seen.wParam, 101u);
      ++timers;
    }
  EXPECT_EQ(timers, 1);
  CloseHandle(timer);
  DestroyWindow(h);
}
