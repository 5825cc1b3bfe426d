// The delete stack, the trash availability test, the restore batches with their worker thread,
// and the drain at shutdown.
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/sys/com.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/main_window_ids.h"

namespace commands {
namespace {

// The UI thread's delete stack: the batches it can undo, newest last, with a generation that
// moves on every change; the restore batch whose worker runs and the one whose result was
// taken while its worker may still be finishing; the test hooks, read at the first batch.
struct DeleteStack {
  // Undo takes from the back and Trim drops from the front, so beyond kMaxStackDepth the oldest
  // batches lose their undo.
  std::vector<Batch> batches;
  std::uint64_t generation = 0;
  // Set from the worker's start until TakeResult or Shutdown; while it is set, PopAndRestore
  // refuses to pop.
  std::shared_ptr<AsyncShared> running;
  std::shared_ptr<AsyncShared> retired;
  bool hooksRead = false;
  TestHooks hooks;

  void Trim() {
    if (batches.size() > kMaxStackDepth)
      batches.erase(batches.begin(), batches.begin() + (batches.size() - kMaxStackDepth));
  }
};

// The one stack, reached from the UI thread only.
DeleteStack& Stack() {
  static DeleteStack stack;
  return stack;
}

// The restore batch the calling worker thread runs for, so its log lines stop once the
// window has abandoned it.
thread_local AsyncShared* t_shared = nullptr;

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The thread is detached and holds its own shared pointers to the batch and the shared state, so
// both stay alive after the UI side has let go of them.
void Worker(TestHooks hooks, std::size_t depth, std::shared_ptr<Batch> batch, std::shared_ptr<AsyncShared> shared) {
  t_shared = shared.get();
  shared->workerThreadId.store(GetCurrentThreadId());
  const double startMs = perf::NowMs();
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  Log("undo batch worker CoInitializeEx(STA) hr=0x%08lX tid=%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)),
      static_cast<unsigned long>(GetCurrentThreadId()));
  UndoResult local;
  std::vector<std::wstring> recordsLeft;
  // Without COM no restore is tried and each path counts as failed. CoUninitialize belongs only to
  // the branch where the start succeeded.
  if (hr < 0) {
    local.fail = batch->paths.size();
    Log("undo batch worker com FAILED hr=0x%08lX n=%zu (items stay in Recycle Bin)",
        static_cast<unsigned long>(static_cast<std::uint32_t>(hr)), batch->paths.size());
  } else {
    RunRestore(*batch, depth, true, hooks, local, &recordsLeft);
    CoUninitialize();
  }
  HWND notify = nullptr;
  {
    // The abandoned check, the result and the window handle share one lock, so Shutdown either
    // finds a complete result or has set abandoned first. In the second case notify stays null and
    // nothing is posted.
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->abandoned) {
      shared->result = std::move(local);
      shared->done = true;
      notify = shared->notifyWindow;
    }
  }
  bool posted = false;
  if (notify) {
    DWORD lastErr = 0;
    // One try at once, then up to 20 more at 50 ms intervals, about a second in all. The retries
    // end early when Shutdown clears notifyWindow. As done is already set, ResultReady answers
    // true even if no post succeeds.
    for (int attempt = 0; attempt < 21; ++attempt) {
      if (attempt > 0) {
        SleepMs(50);
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->abandoned || !shared->notifyWindow) break;
      }
      if (PostMessageW(notify, window::kMsgUndoBatchDone, 0, 0)) {
        posted = true;
        break;
      }
      lastErr = GetLastError();
      if (!IsWindow(notify)) break;
    }
    if (!posted) Log("undo batch post failed err=%lu", static_cast<unsigned long>(lastErr));
  }
  Log("undo batch worker done ms=%.1f posted=%d", perf::NowMs() - startMs, posted ? 1 : 0);
  // The restored files' records go once the window has its answer.
  plat::RemoveTrashRecords(recordsLeft);
  t_shared = nullptr;
  // Must stay the last step, since Shutdown stops waiting for the worker, record removal included,
  // as soon as it reads true.
  shared->finished.store(true);
}

}  // namespace

// On a worker this locks the shared mutex, which is not recursive, so a caller there must not
// already hold it. Writing under the lock means that no line follows once abandoned is set.
void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (AsyncShared* shared = t_shared) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->abandoned) perf::LogV("delundo", format, args);
  } else {
    perf::LogV("delundo", format, args);
  }
  va_end(args);
}

// A thread without a batch, such as the UI thread during a synchronous restore, gets false.
bool Abandoned() {
  AsyncShared* shared = t_shared;
  if (!shared) return false;
  std::lock_guard<std::mutex> lock(shared->mutex);
  return shared->abandoned;
}

void PushRecycled(std::vector<std::wstring>& paths, std::uint64_t deleteStartFileTime) {
  std::vector<plat::TrashItem> none;
  PushRecycled(paths, deleteStartFileTime, none);
}

// Both vectors are consumed and come back empty. Items are kept only when there is one for each
// path; otherwise the batch holds paths alone. An empty path list leaves the stack and its
// generation as they were.
void PushRecycled(std::vector<std::wstring>& paths, std::uint64_t deleteStartFileTime,
                  std::vector<plat::TrashItem>& items) {
  DeleteStack& st = Stack();
  if (paths.empty()) {
    items.clear();
    return;
  }
  ++st.generation;
  Batch entry;
  entry.pushTime = plat::PreciseFileTimeNow();
  entry.deleteStart = deleteStartFileTime ? deleteStartFileTime : entry.pushTime;
  entry.paths = std::move(paths);
  paths.clear();
  if (items.size() == entry.paths.size()) entry.items = std::move(items);
  items.clear();
  const std::size_t n = entry.paths.size();
  // File times count units of 100 ns, so 10000 make a millisecond: a difference of 25,000,000 is
  // logged as 2500ms. A start of zero was replaced by the push time and gives 0.
  const long long span = static_cast<long long>(entry.pushTime - entry.deleteStart) / 10000;
  st.batches.push_back(std::move(entry));
  st.Trim();
  Log("push recycled n=%zu depth=%zu span=%lldms", n, st.batches.size(), span);
}

// The marker holds a count and no paths, so undoing it reports the number and restores nothing.
void PushPermanent(std::size_t count) {
  DeleteStack& st = Stack();
  if (count == 0) return;
  ++st.generation;
  Batch entry;
  entry.permanent = true;
  entry.count = count;
  st.batches.push_back(std::move(entry));
  st.Trim();
  Log("push permanent n=%zu depth=%zu", count, st.batches.size());
}

// Returns 2 when the path is shorter than two characters or has no leading slash, and otherwise
// the platform's answer. DeleteModes takes 0 alone as a usable trash.
int RecycleBinAvailability(const std::wstring& path) {
  if (path.empty()) return 2;
  if (path.size() < 2 || path.front() != L'/') {
    Log("bin-avail root-unresolved -> warn");
    return 2;
  }
  const int answer = plat::TrashAvailability(path);
  // The lookup only picks the log line; the answer is already fixed. An err of 13 is logged as
  // 0x8007000D.
  if (answer == 1) {
    std::wstring dir;
    int err = 0;
    if (plat::TrashDirFor(path, false, &dir, &err) || err == 0) {
      Log("bin-avail test-hook no-trash root=%ls", path.c_str());
    } else {
      Log("bin-avail SHQueryRecycleBin hr=0x%08X root=%ls", 0x80070000u | static_cast<unsigned>(err & 0xFFFF),
          path.c_str());
    }
  }
  return answer;
}

TestHooks ReadTestHooks() {
  TestHooks hooks;
  if (!plat::TestHooksOn()) return hooks;
  if (const char* delay = foundation::HookText(foundation::Hook::DelundoWorkerDelayMs)) {
    const std::size_t len = std::strlen(delay);
    if (len >= 1 && len <= 15) {
      const long v = std::strtol(delay, nullptr, 10);
      // The cast turns a negative number into a huge one, so -1 ends at the 60000 cap like any
      // other value above it. Text without a leading number gives 0.
      const auto u = static_cast<unsigned long>(v);
      hooks.workerDelayMs = u > 60000ul ? 60000u : static_cast<std::uint32_t>(u);
    }
  }
  hooks.failBatch = foundation::HookIsOne(foundation::Hook::DelundoFailBatch);
  return hooks;
}

// Returns 0 for an empty stack, 1 when out is filled here, 2 when a worker took the batch and
// TakeResult will deliver, and 3 when a worker is still running and nothing was popped.
int PopAndRestore(HWND notifyWindow, UndoResult& out) {
  DeleteStack& st = Stack();
  out = UndoResult{};
  if (st.running) {
    Log("undo batch busy (worker running) - not popped");
    return 3;
  }
  if (st.batches.empty()) return 0;
  ++st.generation;
  Batch entry = std::move(st.batches.back());
  st.batches.pop_back();
  const std::size_t depth = st.batches.size();
  if (entry.permanent) {
    out.permanent = true;
    out.count = entry.count;
    Log("undo permanent-marker n=%zu", static_cast<std::size_t>(entry.count));
    return 1;
  }
  // Three paths are still restored on the calling thread; a fourth moves the work to a worker,
  // provided there is a live window to notify.
  if (entry.paths.size() > 3 && notifyWindow && IsWindow(notifyWindow)) {
    if (!st.hooksRead) {
      st.hooks = ReadTestHooks();
      st.hooksRead = true;
    }
    Log("undo batch start n=%zu depth=%zu", entry.paths.size(), depth);
    if (st.hooks.workerDelayMs || st.hooks.failBatch)
      Log("undo test-hook worker-delay ms=%u fail-batch=%d", st.hooks.workerDelayMs, st.hooks.failBatch ? 1 : 0);
    auto shared = std::make_shared<AsyncShared>();
    shared->notifyWindow = notifyWindow;
    auto batch = std::make_shared<Batch>(std::move(entry));
    try {
      // The thread receives copies of the shared pointers, so the batch is still whole if the
      // start throws and can be restored here. Running is set only after a successful start, or
      // the stack would stay busy with no worker.
      std::thread(Worker, st.hooks, depth, batch, shared).detach();
    } catch (const std::system_error& e) {
      Log("undo batch worker spawn FAILED code=%d -> sync per-item", e.code().value());
      RunRestore(*batch, depth, false, TestHooks{}, out);
      return 1;
    }
    st.running = std::move(shared);
    return 2;
  }
  RunRestore(entry, depth, false, TestHooks{}, out);
  return 1;
}

bool BatchRunning() { return Stack().running != nullptr; }

bool ResultReady() {
  DeleteStack& st = Stack();
  if (!st.running) return false;
  std::lock_guard<std::mutex> lock(st.running->mutex);
  return st.running->done;
}

bool TakeResult(UndoResult& out) {
  DeleteStack& st = Stack();
  if (!st.running) return false;
  {
    std::lock_guard<std::mutex> lock(st.running->mutex);
    if (!st.running->done) return false;
    out = std::move(st.running->result);
    st.running->result = UndoResult{};
    st.running->done = false;
  }
  // The worker may still be posting or removing records after done, so the state is kept for
  // Shutdown to wait on while a new batch may already start.
  st.retired = std::move(st.running);
  st.running.reset();
  return true;
}

std::uint32_t WorkerThreadId() {
  const DeleteStack& st = Stack();
  return st.running ? st.running->workerThreadId.load() : 0;
}
std::size_t StackDepth() { return Stack().batches.size(); }
std::uint64_t Generation() { return Stack().generation; }

void Shutdown() {
  DeleteStack& st = Stack();
  std::shared_ptr<AsyncShared> running = std::move(st.running);
  std::shared_ptr<AsyncShared> retired = std::move(st.retired);
  st.running.reset();
  st.retired.reset();
  if (retired && retired->finished.load()) retired.reset();
  if (!running && !retired) return;
  if (running) {
    std::lock_guard<std::mutex> lock(running->mutex);
    // Cleared before the wait, so the worker stops retrying its post to a window that is closing.
    running->notifyWindow = nullptr;
  }
  const double start = perf::NowMs();
  // Both workers share the one limit of 3000 ms, checked every 10 ms.
  auto pending = [&] { return (running && !running->finished.load()) || (retired && !retired->finished.load()); };
  while (pending() && perf::NowMs() - start < 3000) SleepMs(10);
  const double waited = perf::NowMs() - start;
  if (retired && !retired->finished.load()) {
    {
      std::lock_guard<std::mutex> lock(retired->mutex);
      retired->abandoned = true;
    }
    Log("undo batch shutdown drain abandoned=1 waited_ms=%.0f", waited);
  }
  if (running) {
    // A worker not finished by now is abandoned and runs on with its log silenced. A result that
    // is done goes only to the log, as no window is left to show it.
    const bool joined = running->finished.load();
    bool done = false, abandoned = false;
    UndoResult result;
    {
      std::lock_guard<std::mutex> lock(running->mutex);
      if (running->done) {
        result = std::move(running->result);
        done = true;
      }
      if (!joined) {
        running->abandoned = true;
        abandoned = true;
      }
    }
    if (done)
      Log("undo batch result dropped (window closed) restored=%zu collide=%zu missing=%zu fail=%zu",
          static_cast<std::size_t>(result.restored), static_cast<std::size_t>(result.collide),
          static_cast<std::size_t>(result.missing), static_cast<std::size_t>(result.fail));
    Log("undo batch shutdown joined=%d waited_ms=%.0f done=%d abandoned=%d", joined ? 1 : 0, waited, done ? 1 : 0,
        abandoned ? 1 : 0);
  }
}

// Shutdown comes first so that a running worker is waited for or abandoned before the stack is
// emptied. Clearing hooksRead makes the next worker batch read the hooks again.
void Reset() {
  DeleteStack& st = Stack();
  Shutdown();
  st.batches.clear();
  st.generation = 0;
  st.hooksRead = false;
  st.hooks = TestHooks{};
}

}  // namespace commands
