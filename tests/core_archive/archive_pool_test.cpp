// The archive pool: per-path objects, capacity, the stored password, remembered
// failures, cancels, worker priority, and a drain on the UI thread while an open sits
// in a password prompt sent to that thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "core/archive/archive_pool.h"
#include "core/archive/password_callback.h"
#include "platform/window/window.h"
#include "tests/core_archive/fixtures.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/window/password_prompt.h"

using window::PasswordDialogAccept;
using window::PasswordDialogData;
using window::PasswordDialogTexts;
using window::PasswordRequest;
using window::PromptArchivePassword;
using window::SetPasswordDialogRunner;

using namespace fixtures;
using vrellarc::ArchivePool;
using vrellarc::ArchiveResult;

namespace {

std::string Dir() {
  static const std::string d = testenv::MakeTempDir("pool");
  return d;
}

// The zip is built once and its path reused, so all tests here name the same file. Several threads
// may make the first call together; the static's initialisation lets one build the zip while the
// others wait.
std::wstring PlainZip() {
  static const std::wstring p = Wide(MakeZip(Dir(), "plain.zip", {{"a.jpg", "a"}, {"b.jpg", "b"}}));
  return p;
}

std::wstring LockedZip() {
  static const std::wstring p = Wide(MakeZip(Dir(), "locked.zip", {{"a.jpg", "alpha"}}, "-P right"));
  return p;
}

struct CountingPrompt {
  // Atomic because the callback runs on whichever thread is opening. The answer is a plain string,
  // so a test changes it only while no open is running.
  std::atomic<int> calls{0};
  std::wstring answer;  // empty: cancel
  explicit CountingPrompt(std::wstring a) : answer(std::move(a)) {
    vrellarc::SetPasswordCallback([this](const std::wstring&, int, std::wstring& out) {
      // Counted before the answer is looked at, so cancelled prompts count too.
      ++calls;
      if (answer.empty()) return false;
      out = answer;
      return true;
    });
  }
  ~CountingPrompt() { vrellarc::SetPasswordCallback({}); }
};

// Polls each millisecond without a time limit and does not serve sent messages. On the window's
// thread it therefore leaves a worker's SendMessageW blocked.
void WaitUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(ArchivePool, FiveThreadsShareAtMostFourObjects) {
  ArchivePool pool(4);
  std::atomic<int> held{0}, maxHeld{0}, done{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 5; ++t) {
    threads.emplace_back([&] {
      ArchiveResult rc = ArchiveResult::Failed;
      ArchivePool::Lease lease = pool.Acquire(PlainZip(), &rc, nullptr);
      EXPECT_EQ(rc, ArchiveResult::Ok);
      ASSERT_TRUE(lease.IsValid());
      EXPECT_EQ(lease.Get()->ItemCount(), 2u);
      const int now = ++held;
      int prev = maxHeld.load();
      // Raises maxHeld to now unless another thread has already stored more. A failed exchange
      // reloads prev: with now = 3 and 4 stored meanwhile, 3 > 4 is false and the loop ends.
      while (now > prev && !maxHeld.compare_exchange_weak(prev, now)) {
      }
      WaitUntil([&] { return release.load(); });
      // Lowered while the lease is still held, since lease is destroyed at the end of the lambda.
      // The other order could let the fifth thread count itself first and push maxHeld to 5.
      --held;
      ++done;
    });
  }
  WaitUntil([&] { return held.load() == 4; });
  // Gives the fifth thread time to get a lease if the pool were to let it through.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(held.load(), 4);  // the fifth waits for a lease to come back
  EXPECT_EQ(pool.OpenedCount(PlainZip()), 4);
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxHeld.load(), 4);
  // Still 4 after five acquisitions: the fifth thread was given an object that had come back.
  EXPECT_EQ(pool.OpenedCount(PlainZip()), 4);
  EXPECT_EQ(pool.InFlightCount(PlainZip()), 0);
  pool.DrainAll();
  EXPECT_EQ(pool.OpenedCount(PlainZip()), 0);
}

TEST(ArchivePool, OnlyTheFirstOpenPromptsAndLaterObjectsUseItsPassword) {
  CountingPrompt prompt(L"right");
  ArchivePool pool(4);
  // Keeping all leases at once forces four separate objects; a returned one could simply be handed
  // out again.
  std::vector<ArchivePool::Lease> leases;
  for (int i = 0; i < 4; ++i) {
    ArchiveResult rc = ArchiveResult::Failed;
    leases.push_back(pool.Acquire(LockedZip(), &rc, nullptr));
    ASSERT_EQ(rc, ArchiveResult::Ok) << i;
  }
  EXPECT_EQ(prompt.calls.load(), 1);
  EXPECT_EQ(pool.OpenedCount(LockedZip()), 4);
  vrellarc::Buffer out;
  // A listing can be read without the password, so only an extraction shows that the fourth object
  // really has it.
  ASSERT_EQ(leases[3].Get()->Extract(leases[3].Get()->Item(0).index, out, nullptr), ArchiveResult::Ok);
  leases.clear();
  pool.DrainAll();
}

TEST(ArchivePool, ACancelledFirstOpenIsRememberedUntilTheDrain) {
  CountingPrompt prompt(L"");
  ArchivePool pool(4);
  // Starts as Ok, so the PasswordRequired below must have been written by Acquire.
  ArchiveResult rc = ArchiveResult::Ok;
  EXPECT_FALSE(pool.Acquire(LockedZip(), &rc, nullptr).IsValid());
  EXPECT_EQ(rc, ArchiveResult::PasswordRequired);
  EXPECT_FALSE(pool.Acquire(LockedZip(), &rc, nullptr).IsValid());
  EXPECT_EQ(rc, ArchiveResult::PasswordRequired);
  EXPECT_EQ(prompt.calls.load(), 1);
  pool.DrainAll();
  prompt.answer = L"right";
  // The drain has dropped the remembered failure, so this open prompts again. The temporary lease
  // goes back at the end of the statement, before the next drain.
  EXPECT_TRUE(pool.Acquire(LockedZip(), &rc, nullptr).IsValid());
  EXPECT_EQ(prompt.calls.load(), 2);
  pool.DrainAll();
}

TEST(ArchivePool, CancelsEndTheWaitAndMissingFilesFail) {
  // With a capacity of one, the lease held below makes the next Acquire on this path wait.
  ArchivePool pool(1);
  ArchiveResult rc = ArchiveResult::Failed;
  ArchivePool::Lease held = pool.Acquire(PlainZip(), &rc, nullptr);
  ASSERT_TRUE(held.IsValid());
  std::atomic<bool> cancel{false};
  // The lambda captures nothing; the flag reaches it through the user pointer.
  const vrellarc::CancelCallback cb{[](void* u) { return static_cast<std::atomic<bool>*>(u)->load(); }, &cancel};
  std::thread waiter([&] {
    ArchiveResult r = ArchiveResult::Ok;
    EXPECT_FALSE(pool.Acquire(PlainZip(), &r, &cb).IsValid());
    EXPECT_EQ(r, ArchiveResult::Cancelled);
  });
  // Lets the waiter reach its wait. Should it be slower, it finds the flag already set, which
  // gives the same result, as the call after the join shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  cancel = true;
  waiter.join();
  cancel = true;
  EXPECT_FALSE(pool.Acquire(PlainZip(), &rc, &cb).IsValid());
  EXPECT_EQ(rc, ArchiveResult::Cancelled);
  held.Reset();

  EXPECT_FALSE(pool.Acquire(Wide(Dir() + "/missing.zip"), &rc, nullptr).IsValid());
  EXPECT_NE(rc, ArchiveResult::Ok);
  pool.DrainAll();
}

TEST(ArchivePool, WorkerThreadsAreServedFirst) {
  ArchivePool pool(1);
  ArchiveResult rc;
  ArchivePool::Lease held = pool.Acquire(PlainZip(), &rc, nullptr);
  ASSERT_TRUE(held.IsValid());
  std::vector<int> order;
  std::mutex orderMutex;
  std::thread worker([&] {
    // Entered before Acquire, so that the thread already counts as a worker when it asks.
    vrellcore::EnterWorkerThreadScope();
    ArchivePool::Lease l = pool.Acquire(PlainZip(), nullptr, nullptr);
    {
      // The entry is recorded while the only object is still leased, so the other thread cannot
      // record before it.
      std::lock_guard<std::mutex> lock(orderMutex);
      order.push_back(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vrellcore::LeaveWorkerThreadScope();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::thread other([&] {
    ArchivePool::Lease l = pool.Acquire(PlainZip(), nullptr, nullptr);
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(2);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  held.Reset();
  worker.join();
  other.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  pool.DrainAll();
}

// The UI side of the prompt: a window whose procedure answers WM_APP+4 as the main
// window does, and the worker's callback that sends it.
namespace {

// Needs no lock: the window procedure runs on the thread that created the window, which is also
// the one running the test body.
std::map<std::wstring, std::wstring> g_remembered;
std::atomic<int> g_dialogs{0};

LRESULT PromptWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 4 && lp) {
    return PromptArchivePassword(hwnd, g_remembered, *reinterpret_cast<PasswordRequest*>(lp)) ? 1 : 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakePromptWindow() {
  // Static, so the class is registered once per process although two tests create a window from
  // it.
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PromptWindowProc;
    wc.lpszClassName = L"ArchivePoolPromptTest";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(atom, 0);
  return CreateWindowExW(0, L"ArchivePoolPromptTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

struct SendingCallback {
  std::atomic<int> sent{0};
  explicit SendingCallback(HWND hwnd) {
    vrellarc::SetPasswordCallback([this, hwnd](const std::wstring& path, int attempt, std::wstring& out) {
      // The request lives on the worker's stack. That works because SendMessageW returns only
      // after the window procedure has finished with it; a posted message would leave a dangling
      // pointer.
      PasswordRequest req{&path, attempt, &out};
      // Raised before the send, so a test can see that a worker has got this far while the
      // window's thread serves nothing.
      ++sent;
      return SendMessageW(hwnd, WM_APP + 4, 0, reinterpret_cast<LPARAM>(&req)) != 0;
    });
  }
  ~SendingCallback() { vrellarc::SetPasswordCallback({}); }
};

}  // namespace

TEST(ArchivePoolOnUiThread, PromptsAreAnsweredAndASecondOpenWaitsForTheFirst) {
  testenv::EnsureQtApp();
  HWND hwnd = MakePromptWindow();
  ASSERT_NE(hwnd, nullptr);
  SendingCallback callback(hwnd);
  g_remembered.clear();
  SetPasswordDialogRunner([](HWND, PasswordDialogData& data, const PasswordDialogTexts&) {
    ++g_dialogs;
    std::wstring typed = L"right";
    PasswordDialogAccept(data, typed, true);
    return true;
  });
  g_dialogs = 0;
  ArchivePool pool(4);
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      ArchiveResult rc = ArchiveResult::Failed;
      ArchivePool::Lease l = pool.Acquire(LockedZip(), &rc, nullptr);
      if (rc == ArchiveResult::Ok && l.IsValid()) ++ok;
    });
  }
  // This thread has to serve the sent prompt while it waits. Joining directly would deadlock: the
  // worker would wait in its send for the thread that is joining it.
  ASSERT_TRUE(plat::WaitServingSentMessages([&] { return ok.load() == 2; }, 20000));
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_dialogs.load(), 1);
  EXPECT_EQ(callback.sent.load(), 1);
  EXPECT_EQ(g_remembered.count(LockedZip()), 1u);
  SetPasswordDialogRunner({});
  // The drain runs on the window's thread, so the hook lets it serve sent messages while it waits.
  // It is cleared afterwards, as it is set outside any one pool.
  vrellarc::SetDrainWaitHook([] { plat::ServeSentMessages(); });
  pool.DrainAll();
  vrellarc::SetDrainWaitHook({});
  WipeArchivePasswords(&g_remembered);
  DestroyWindow(hwnd);
}

TEST(ArchivePoolOnUiThread, ADrainDuringAPromptServesItAsCancelled) {
  testenv::EnsureQtApp();
  HWND hwnd = MakePromptWindow();
  ASSERT_NE(hwnd, nullptr);
  SendingCallback callback(hwnd);
  g_remembered.clear();
  g_dialogs = 0;
  // Would accept if it were called; the count of 0 checked below shows that the drain answers the
  // prompt without a dialog.
  SetPasswordDialogRunner([](HWND, PasswordDialogData&, const PasswordDialogTexts&) {
    ++g_dialogs;
    return true;
  });
  vrellarc::SetDrainWaitHook([] { plat::ServeSentMessages(); });
  ArchivePool pool(4);
  // -1 means no result yet; the wait after the drain looks for values of 0 or more.
  std::atomic<int> firstRc{-1}, secondRc{-1};
  std::thread first([&] {
    ArchiveResult rc = ArchiveResult::Ok;
    pool.Acquire(LockedZip(), &rc, nullptr);
    firstRc = static_cast<int>(rc);
  });
  // The first open now blocks in its send to this thread, which has not served it.
  WaitUntil([&] { return callback.sent.load() == 1; });
  std::thread second([&] {
    ArchiveResult rc = ArchiveResult::Ok;
    pool.Acquire(LockedZip(), &rc, nullptr);
    secondRc = static_cast<int>(rc);
  });
  // The second waits behind the first's open before the drain starts.
  WaitUntil([&] { return pool.WaitingCount(LockedZip()) == 1; });
  pool.DrainAll();  // would never return if it did not serve the prompt
  ASSERT_TRUE(plat::WaitServingSentMessages([&] { return firstRc.load() >= 0 && secondRc.load() >= 0; }, 20000));
  first.join();
  second.join();
  EXPECT_EQ(g_dialogs.load(), 0);
  EXPECT_EQ(callback.sent.load(), 1);
  EXPECT_EQ(firstRc.load(), static_cast<int>(ArchiveResult::IoError));  // its entry was closing
  EXPECT_TRUE(secondRc.load() == static_cast<int>(ArchiveResult::IoError) ||
              secondRc.load() == static_cast<int>(ArchiveResult::PasswordRequired))
      << secondRc.load();
  vrellarc::SetDrainWaitHook({});
  SetPasswordDialogRunner({});
  DestroyWindow(hwnd);
}
