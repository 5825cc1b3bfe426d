// The file-operation worker: one thread, one request at a time, the newest result kept for the
// window that is told with one WM_APP+48 until it takes it.
#include "viewer/commands/file_op_worker.h"

#include <chrono>
#include <system_error>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "platform/fs/file_transfer.h"
#include "platform/sys/com.h"
#include "platform/window/window.h"

namespace commands {
namespace {

// Runs file jobs on one background thread and hands each outcome to a window. Submit parks a
// request in the shared WorkerState and wakes ThreadMain, which runs the passes, classifies the
// items and stores a result for TakeResult. The mutex guards the request, result, windows and busy
// flag; progress, cancel and ended are atomics. Both sides hold the state by shared_ptr, so a
// detached thread still has valid state to finish on.
const char* KindName(int kind) {
  switch (kind) {
    case 0: return "delete";
    case 1: return "copy";
    case 2: return "move";
    default: return "?";
  }
}

constexpr unsigned kExitJoinMs = 2000;

}  // namespace

// The window on the submitting thread that answers a pass's questions (file_op_pass.cpp).
HWND EnsureAskWindow();

// At exit the thread must not run on while the process's statics are torn down: an idle one
// only wakes and ends, and a job is cancelled after its current item. Only a thread that does not
// end within the bound (a pass stuck on a question to this thread) is detached.
Worker::~Worker() {
  if (!state_ || !thread_.joinable()) {
    Stop(0);
    return;
  }
  {
    // Set under the mutex so the thread cannot miss the stop between testing its wait condition
    // and falling asleep. ThreadMain ends only when nothing is pending, so a request left here
    // would still be run.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopRequested = true;
    state_->notifyWindow = nullptr;
    state_->pending.reset();
  }
  state_->cancel.store(true);
  state_->wake.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitJoinMs);
  // std::thread has no timed join, so the ended flag is polled. Join or detach must follow, as
  // destroying a joinable std::thread terminates the process.
  while (!state_->ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (state_->ended.load()) thread_.join();
  else thread_.detach();
  state_.reset();
}

void Worker::EnsureState() {
  if (!state_) state_ = std::make_shared<WorkerState>();
}

void Worker::SetNotifyWindow(HWND hwnd) {
  EnsureState();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->notifyWindow = hwnd;
}

void Worker::SetTestDelay(std::uint32_t ms) {
  EnsureState();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->testDelayMs = ms;
}

bool Worker::Busy() {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->busy;
}

void Worker::SetProgressWindow(HWND hwnd) {
  EnsureState();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->progressWindow = hwnd;
}

// The pending flag is cleared before the counters are read, so an item counted in between can post
// again. Without a state the outputs are not written.
void Worker::TakeProgress(std::uint64_t* done, std::uint64_t* total) {
  if (!state_) return;
  state_->progressPosted.store(false);
  *done = state_->progressDone.load();
  *total = state_->progressTotal.load();
}

// Only raises a flag, which the pass sees at its next ReportProgress. Submit lowers it, so a
// cancel while idle does not reach the next job.
void Worker::Cancel() {
  if (state_) state_->cancel.store(true);
}

bool ReportProgress(WorkerState& state) {
  state.progressDone += 1;
  // A post costs the window a wake-up: one every 50 ms at most says enough.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // After a post at 1000 ms, an item at 1030 only counts; one at 1050 posts if the window has read
  // the last progress. The window is tested before the exchange, so having none does not leave the
  // flag set.
  if (ms - state.progressPostMs.load() >= 50) {
    HWND window = nullptr;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      window = state.progressWindow;
    }
    if (window && !state.progressPosted.exchange(true)) {
      state.progressPostMs.store(ms);
      PostMessageW(window, kProgressMessage, 0, 0);
    }
  }
  return !state.cancel.load();
}

// False when a job is running, a stop was requested or the thread cannot start. The request is
// moved from even then, so a retry needs a copy.
bool Worker::Submit(Request&& request) {
  EnsureState();
  const HWND ask = EnsureAskWindow();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->busy || state_->stopRequested) {
      Request dropped = std::move(request);
      return false;
    }
    if (state_->testDelayMs) {
      request.testDelayMs = state_->testDelayMs;
      state_->testDelayMs = 0;
    }
    state_->askWindow = ask;
    state_->cancel.store(false);
    state_->progressDone.store(0);
    state_->progressTotal.store(request.sources.size() + request.renameSources.size());
    state_->pending = std::move(request);
    state_->busy = true;
  }
  // The thread starts with the first request and is then reused. If it cannot start, busy is
  // undone, or later requests would be refused for good.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&Worker::ThreadMain, state_);
    } catch (const std::system_error& e) {
      {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->pending.reset();
        state_->busy = false;
      }
      perf::Log("fileop", "worker spawn FAILED code=%d", e.code().value());
      return false;
    }
    perf::Log("fileop", "worker started");
  }
  state_->wake.notify_all();
  return true;
}

// Can return null even after a message: the worker stores the result before it posts, so an
// earlier call may already have taken it.
std::unique_ptr<Result> Worker::TakeResult() {
  if (!state_) return nullptr;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->posted.store(false);
  return std::move(state_->lastResult);
}

void Worker::ThreadMain(std::shared_ptr<WorkerState> state) {
  // Grown here, while nothing waits for the worker, the table costs the first paste nothing.
  plat::ReserveTransferDescriptors();
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  perf::Log("fileop", "worker CoInitializeEx(STA) hr=0x%08lX tid=%lu", static_cast<unsigned long>(co),
            static_cast<unsigned long>(GetCurrentThreadId()));
  for (;;) {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->wake.wait(lock, [&] { return state->pending.has_value() || state->stopRequested; });
    if (!state->pending) {
      lock.unlock();
      CoUninitialize();
      state->ended.store(true);
      return;
    }
    // A moved-from optional still holds a value, so without the reset the loop would run an
    // emptied request next. The mutex is released because RunFileOperation locks it itself.
    Request request = std::move(*state->pending);
    state->pending.reset();
    lock.unlock();

    auto result = std::make_unique<Result>();
    result->hr = E_FAIL;
    result->kind = request.kind;
    result->originTag = request.originTag;
    result->targetFolder = request.targetFolder;
    result->sources = request.sources;
    result->renameSources = request.renameSources;
    const auto start = std::chrono::steady_clock::now();
    // One map serves both passes and is complete before they start, since a pass keeps pointers to
    // its records. Keys drop trailing slashes: "/a/b" and "/a/b/" share one record.
    ItemMap map;
    std::unordered_set<std::wstring> keys;
    auto addToMap = [&](const std::wstring& path) {
      if (path.find(L"::") != std::wstring::npos) return;
      const std::wstring key = NormalizePathKey(path);
      if (!keys.insert(key).second) return;
      ItemRecord rec;
      rec.requested = path;
      map.emplace_back(key, rec);
    };
    for (const auto& p : request.sources) addToMap(p);
    for (const auto& p : request.renameSources) addToMap(p);
    bool aborted = false;
    // An empty source list is a success here, where RunFileOperation would return a file-not-found
    // error. Items that no pass reported, as after an abort, are classed as skipped.
    result->hr = request.sources.empty() ? S_OK : RunFileOperation(request, request.sources, false, map, &aborted, state);
    if (!aborted && request.kind == 1 && !request.renameSources.empty()) {
      result->renamePassRan = true;
      result->hr2 = RunFileOperation(request, request.renameSources, true, map, &aborted, state);
    }
    result->aborted = aborted;
    if (request.testDelayMs) {
      perf::Log("fileop", "worker test delay ms=%u", request.testDelayMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(request.testDelayMs));
    }
    ClassifyItems(*result, request.sources, map);
    ClassifyItems(*result, request.renameSources, map);
    result->durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    perf::Log("fileop", "worker %s hr=0x%08lX hr2=0x%08lX aborted=%d n=%zu ok=%d fail=%d skip=%d ms=%.0f",
              KindName(request.kind), static_cast<unsigned long>(result->hr), static_cast<unsigned long>(result->hr2),
              result->aborted ? 1 : 0, result->items.size(), result->ok, result->fail, result->skip, result->durationMs);
    HWND notify = nullptr;
    {
      // Result and busy change under one lock, so a window told of the result finds the worker
      // free. A newer result replaces an untaken one, and no second message is posted while one is
      // pending.
      std::lock_guard<std::mutex> g(state->mutex);
      state->lastResult = std::move(result);
      state->busy = false;
      notify = state->notifyWindow;
    }
    if (notify && !state->posted.exchange(true)) PostMessageW(notify, kResultMessage, 0, 0);
  }
}

// A running job is not cancelled as such, but its questions are answered with cancel. With 0 the
// thread is joined only if it has already ended. Afterwards thread_ and state_ are empty, so a
// later Submit starts afresh.
void Worker::Stop(unsigned timeoutMs) {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopRequested = true;
    state_->notifyWindow = nullptr;
  }
  state_->wake.notify_all();
  if (!thread_.joinable()) {
    state_.reset();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<WorkerState> state = state_;
  // A pass may be waiting for an answer from this thread: serve it (it is told to cancel).
  const bool ended = timeoutMs == 0 ? state->ended.load()
                                    : plat::WaitServingSentMessages([&] { return state->ended.load(); }, timeoutMs, 10);
  if (ended) thread_.join();
  else thread_.detach();
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  perf::Log("fileop", "stop joined=%d waited_ms=%.0f", ended ? 1 : 0, waited);
  state_.reset();
}

}  // namespace commands
