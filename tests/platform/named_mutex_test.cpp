/*
 * Checks the Win32 mutex calls within one thread, between threads and between processes. Threads
 * are brought in through OnOtherThread, because ownership belongs to a thread. Other processes are
 * children that create the mutex named on their command line, report "new", "exists" or "owned" on
 * a line, and are steered through their standard input. Reading a child's line before going on is
 * what puts the steps of two processes in order. Each test takes a fresh name from UniqueName, so
 * a mutex still open elsewhere cannot change its result.
 */
#include "platform/ipc/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "tests/platform/child_process.h"

namespace {

// The process id keeps runs side by side apart and the counter keeps calls within a run apart,
// giving names such as Local\MutexTest.exists.4321.0.
std::wstring UniqueName(const char* hint) {
  static std::atomic<int> n{0};
  return L"Local\\MutexTest." + plat::Utf8ToWide(hint) + L"." + std::to_wstring(getpid()) + L"." +
         std::to_wstring(n.fetch_add(1));
}

// Runs `fn` on another thread and returns its result.
template <class F>
auto OnOtherThread(F fn) {
  // The async policy forces a new thread. A deferred call would run inside get() on the caller's
  // thread, which may own the mutex and would then succeed where another thread must not.
  return std::async(std::launch::async, fn).get();
}

TEST(NamedMutexTest, FileStemsStayInsideTheFolder) {
  struct Case {
    const wchar_t* name;
    const char* stem;
  };
  // The Local and Global prefixes are dropped, and separators and bytes outside ASCII are
  // percent-escaped. The percent sign is escaped as well, or "a%2Fb" and "a/b" would share a stem.
  // The leading m_ turns ".." into an ordinary file name.
  const Case cases[] = {
      {L"Pellavo_SingleInstance_Mutex", "m_Pellavo_SingleInstance_Mutex"},
      {L"Local\\PellavoEditor.Settings", "m_PellavoEditor.Settings"},
      {L"PellavoEditor.Settings", "m_PellavoEditor.Settings"},
      {L"Global\\X", "m_X"},
      {L"..", "m_.."},
      {L"../../etc/passwd", "m_..%2F..%2Fetc%2Fpasswd"},
      {L"a\\b", "m_a%5Cb"},
      {L"a%2Fb", "m_a%252Fb"},
      {L"펠", "m_%ED%8E%A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::MutexFileStem(c.name), c.stem);
  EXPECT_EQ(plat::MutexFileStem(nullptr), "");
  // The two names differ only in their 400th character. Merely cutting them to the 200 allowed
  // would give both the same stem.
  const std::wstring longA(400, L'a');
  std::wstring longB = longA;
  longB.back() = L'b';
  const std::string a = plat::MutexFileStem(longA.c_str());
  EXPECT_LE(a.size(), 200u);
  EXPECT_NE(a, plat::MutexFileStem(longB.c_str()));
}

TEST(NamedMutexTest, AlreadyExistsWithinTheProcess) {
  const std::wstring name = UniqueName("exists");
  HANDLE a = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(b, nullptr);
  // The call succeeds with a usable handle; only the last error tells that the mutex was there
  // before.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(a));
  // The first handle is closed but b is still open, so the name still exists.
  HANDLE c = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_TRUE(CloseHandle(c));
  // The last handle was closed just before, so the name is free and the mutex is created anew.
  HANDLE d = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(d));
  // A second close is refused and leaves the handle invalid for waiting too.
  EXPECT_FALSE(CloseHandle(d));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(d, 0), WAIT_FAILED);

  struct stat st{};
  const std::string dir = plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/mutex";
  // lstat does not follow a symbolic link, so the check below is about the entry itself and not
  // about a link's target.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NamedMutexTest, OwnershipIsPerThreadAndRecursive) {
  // A mutex without a name has to follow the same ownership rules.
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const std::wstring name = UniqueName("owner");
    HANDLE h = CreateMutexW(nullptr, FALSE, named ? name.c_str() : nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    // The owner gets the mutex again without blocking, which brings its count to two, so two
    // releases are needed below.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(h, 30); }), WAIT_TIMEOUT);
    EXPECT_EQ(OnOtherThread([&] {
                const BOOL ok = ReleaseMutex(h);
                // The last error belongs to the thread that made the call, so it has to be read
                // here and not after the thread has ended.
                return ok ? ERROR_SUCCESS : GetLastError();
              }),
              ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(h, 0); }), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(h));
    // The count is back to zero, so one release too many fails.
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_EQ(OnOtherThread([&] {
                const DWORD w = WaitForSingleObject(h, 1000);
                // Released on the thread that took it; a thread ending as the owner would leave
                // the mutex abandoned.
                ReleaseMutex(h);
                return w;
              }),
              WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST(NamedMutexTest, InitialOwnerOnlyWhenNew) {
  const std::wstring name = UniqueName("initial");
  HANDLE a = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(a, nullptr);
  const auto other = OnOtherThread([&] {
    // Asks for initial ownership, which is ignored because the mutex exists. This runs on another
    // thread, since the owner's own wait would succeed recursively and hide the difference.
    HANDLE b = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD err = GetLastError();
    const DWORD w = WaitForSingleObject(b, 0);
    const BOOL released = ReleaseMutex(b);
    CloseHandle(b);
    return std::make_tuple(err, w, released);
  });
  EXPECT_EQ(std::get<0>(other), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(std::get<1>(other), WAIT_TIMEOUT);
  EXPECT_FALSE(std::get<2>(other));
  EXPECT_TRUE(ReleaseMutex(a));
  CloseHandle(a);
}

TEST(NamedMutexTest, ExistsAcrossProcesses) {
  const std::wstring name = UniqueName("xproc");
  const std::string name8 = plat::WideToUtf8(name);
  {
    testproc::Child holder({"mutex", name8, "0", "1"});
    // Once this line is read, the child has created the mutex, so the result of the next call does
    // not depend on timing.
    ASSERT_EQ(holder.ReadLine(), "new");
    HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The child sees ours too, while we hold it.
    testproc::Child second({"mutex", name8, "0", "1"});
    EXPECT_EQ(second.ReadLine(), "exists");
    second.CloseStdin();
    EXPECT_EQ(second.Wait(), 0);
    // Both this handle and the holder have to be gone before the name can count as new below.
    CloseHandle(h);
    holder.CloseStdin();
    EXPECT_EQ(holder.Wait(), 0);
  }
  HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}

TEST(NamedMutexTest, ExactlyOneOfManyRacingProcessesCreates) {
  const std::string name8 = plat::WideToUtf8(UniqueName("race"));
  std::vector<std::unique_ptr<testproc::Child>> children;
  for (int i = 0; i < 8; ++i) children.push_back(std::make_unique<testproc::Child>(std::vector<std::string>{"mutex", name8, "0", "1", "go"}));
  // Sent only after all eight processes have been started, so their creations fall close together.
  for (auto& c : children) c->WriteLine("go");
  int created = 0, existed = 0;
  // No child is told to finish until every line has been read. If the creator left early, the name
  // could vanish and a later child would also report "new".
  for (auto& c : children) {
    const std::string line = c->ReadLine();
    created += line == "new";
    existed += line == "exists";
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(existed, 7);
  for (auto& c : children) {
    c->CloseStdin();
    EXPECT_EQ(c->Wait(), 0);
  }
}

TEST(NamedMutexTest, OwnershipAcrossProcesses) {
  const std::wstring name = UniqueName("xown");
  testproc::Child owner({"mutex", plat::WideToUtf8(name), "1", "1"});
  ASSERT_EQ(owner.ReadLine(), "new");
  // With "1" as its third argument the child also takes ownership, and says so on a second line.
  ASSERT_EQ(owner.ReadLine(), "owned");
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
  owner.WriteLine("release");
  // The long limit is only a bound for slow machines; the wait returns as soon as the child has
  // released the mutex.
  EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

TEST(NamedMutexTest, OwnerThatDiesLeavesItAbandoned) {
  // A killed process cannot run any code of its own, while the other one ends normally but still
  // holds the mutex. Waiters must see the same result for both.
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "exited without releasing");
    const std::wstring name = UniqueName("abandon");
    testproc::Child owner({"mutex", plat::WideToUtf8(name), "1", "0"});
    ASSERT_EQ(owner.ReadLine(), "new");
    ASSERT_EQ(owner.ReadLine(), "owned");
    // Opened while the owner is alive, so the mutex outlives it. The wait that follows proves the
    // child really holds it.
    HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    if (killed) {
      owner.Kill();
    } else {
      owner.CloseStdin();
    }
    // The exit status is not checked, because a killed child and one that ends by itself differ in
    // it.
    owner.Wait();
    // An abandoned result still hands over ownership, which is why the release after it succeeds.
    EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h));
    // Released properly, it is an ordinary mutex again.
    EXPECT_EQ(OnOtherThread([&] {
                const DWORD w = WaitForSingleObject(h, 1000);
                ReleaseMutex(h);
                return w;
              }),
              WAIT_OBJECT_0);
    CloseHandle(h);
  }
}

TEST(NamedMutexTest, CloseWhileAnotherThreadWaits) {
  const std::wstring name = UniqueName("closewait");
  // This thread owns the mutex from the start and does not release it, so the other thread cannot
  // get it.
  HANDLE h = CreateMutexW(nullptr, TRUE, name.c_str());
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    // Signalled just before the wait, so the close may come before or during it. That is why both
    // a timeout and a failed wait are accepted below.
    started.set_value();
    return WaitForSingleObject(h, 300);
  });
  started.get_future().wait();
  EXPECT_TRUE(CloseHandle(h));  // the waiting thread keeps the object alive
  const DWORD w = waiter.get();
  EXPECT_TRUE(w == WAIT_TIMEOUT || w == WAIT_FAILED) << w;
}

}  // namespace
