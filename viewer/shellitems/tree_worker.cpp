// The tree worker's handle, queue, publishing and main loop.
#include "viewer/shellitems/tree_worker.h"

#include <algorithm>
#include <system_error>

#include "core/base/perf_log.h"
#include "platform/sys/com.h"
#include "platform/window/window.h"
#include "viewer/shellitems/shell_paths.h"

namespace shellitems {

// A move hands over the item list by raw pointer, so the source's pidl is nulled in the body.
// Otherwise both destructors would free the same list.
ShellTreeItem::ShellTreeItem(ShellTreeItem&& o) noexcept
    : pidl(o.pidl), path(std::move(o.path)), name(std::move(o.name)), iconIndex(o.iconIndex),
      hasChildren(o.hasChildren), isArchive(o.isArchive), parsingName(std::move(o.parsingName)) {
  o.pidl = nullptr;
}

ShellTreeItem& ShellTreeItem::operator=(ShellTreeItem&& o) noexcept {
  // Without this check a self-move would free the list and then null the only pointer to it.
  if (this != &o) {
    ILFree(pidl);
    pidl = o.pidl;
    o.pidl = nullptr;
    path = std::move(o.path);
    name = std::move(o.name);
    iconIndex = o.iconIndex;
    hasChildren = o.hasChildren;
    isArchive = o.isArchive;
    parsingName = std::move(o.parsingName);
  }
  return *this;
}

ShellTreeItem::~ShellTreeItem() { ILFree(pidl); }

// The default member initializers run before the body, so the assignment's ILFree sees a null
// pidl, which it accepts. A new owning field without such an initializer would break this
// shortcut.
TreeWorkerResult::TreeWorkerResult(TreeWorkerResult&& o) noexcept { *this = std::move(o); }

TreeWorkerResult& TreeWorkerResult::operator=(TreeWorkerResult&& o) noexcept {
  if (this != &o) {
    ILFree(pidl);
    token = o.token;
    items = std::move(o.items);
    pidl = o.pidl;
    o.pidl = nullptr;
    kind = o.kind;
    count = o.count;
    done = o.done;
    ok = o.ok;
    text = std::move(o.text);
    image = std::move(o.image);
    iconIndex = o.iconIndex;
    missing = o.missing;
    missingPaths = std::move(o.missingPaths);
    filePaths = std::move(o.filePaths);
    fileSizes = std::move(o.fileSizes);
    name = std::move(o.name);
    cloudCount = o.cloudCount;
    skippedCount = o.skippedCount;
    denied = o.denied;
    probeHit = o.probeHit;
  }
  return *this;
}

TreeWorkerResult::~TreeWorkerResult() { ILFree(pidl); }

TreeJob::TreeJob(TreeJob&& o) noexcept { *this = std::move(o); }

// Fields are moved one by one, so a field added to the struct must be added here too or it is lost
// on the way through the queue.
TreeJob& TreeJob::operator=(TreeJob&& o) noexcept {
  if (this != &o) {
    ILFree(pidl);
    token = o.token;
    kind = o.kind;
    pidl = o.pidl;
    o.pidl = nullptr;
    path = std::move(o.path);
    paths = std::move(o.paths);
    // The vector holds raw pointers and would drop them without freeing, so the lists this job
    // already owns are freed before they are overwritten.
    for (PIDLIST_ABSOLUTE b : bases) ILFree(b);
    bases = std::move(o.bases);
    // Leaves the source with no bases whatever state the vector move left it in, since its
    // destructor frees each pointer it still holds.
    o.bases.clear();
    sortType = o.sortType;
    sortReverse = o.sortReverse;
  }
  return *this;
}

TreeJob::~TreeJob() {
  ILFree(pidl);
  for (PIDLIST_ABSOLUTE b : bases) ILFree(b);
}

BrowserTreeWorker::~BrowserTreeWorker() { Stop(); }

bool BrowserTreeWorker::Start(HWND notifyWindow, bool includeArchives) {
  // A non-null shared_ is what counts as started. A second call therefore returns true and ignores
  // its arguments, even if they differ from the first call's.
  if (shared_) return true;
  auto shared = std::make_shared<Shared>();
  shared->notifyWindow = notifyWindow;
  shared->includeArchives = includeArchives;
  try {
    // The thread gets its own reference to the shared state, which keeps that state alive after a
    // detach. The window and the archive flag are set before this line, so the thread sees them
    // without locking.
    thread_ = std::thread(&BrowserTreeWorker::ThreadMain, shared);
  } catch (const std::system_error& e) {
    // No thread: the worker stays not started, so every post is dropped and nothing waits.
    perf::Log("browser", "tree worker start failed archives=%d err=%s", includeArchives ? 1 : 0, e.what());
    return false;
  }
  // Set only once the thread exists, so a failed start leaves shared_ null and can be tried again.
  shared_ = std::move(shared);
  return true;
}

// Sets the flag and empties the queue under the mutex, then wakes the thread in case it is
// waiting. Results not yet taken become unreachable through this object, and a second call returns
// at once because shared_ is null by then.
void BrowserTreeWorker::Stop() {
  if (!shared_) return;
  std::deque<TreeJob> dropped;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->notifyWindow = nullptr;
    dropped.swap(shared_->jobs);
  }
  shared_->wake.notify_all();
  dropped.clear();  // frees the queued lists outside the lock
  if (thread_.joinable()) {
    // The flag is set at the very end of ThreadMain, so a join here waits only for the last few
    // instructions. A thread still inside a job is detached instead.
    if (shared_->threadExited.load()) thread_.join();
    else thread_.detach();  // it holds its own reference and leaves at its next look at stop
  }
  shared_.reset();
}

void BrowserTreeWorker::Post(std::uint64_t token, int kind, PIDLIST_ABSOLUTE pidl, const std::wstring& path) {
  if (!shared_) {
    ILFree(pidl);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->stop) {
      // Released first so that the list is not freed while the worker or another poster waits for
      // the mutex.
      lock.unlock();
      ILFree(pidl);
      return;
    }
    TreeJob job;
    job.token = token;
    job.kind = kind;
    job.pidl = pidl;
    job.path = path;
    shared_->jobs.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void BrowserTreeWorker::PostResolve(std::uint64_t token, const std::wstring& path,
                                    std::vector<PIDLIST_ABSOLUTE> bases) {
  // Built before the checks and outside the locked block, so each early return frees the bases
  // through the job's destructor, after the lock is gone.
  TreeJob job;
  job.token = token;
  job.kind = TreeJobKind::ResolvePath;
  job.path = path;
  job.bases = std::move(bases);
  if (!shared_) return;  // the job frees the lists
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stop) return;
    shared_->jobs.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void BrowserTreeWorker::PostPathCheck(std::uint64_t token, const std::wstring& path, std::vector<std::wstring> paths) {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stop) return;
    TreeJob job;
    job.token = token;
    job.kind = TreeJobKind::CheckPaths;
    job.path = path;
    job.paths = std::move(paths);
    shared_->jobs.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

void BrowserTreeWorker::RequestShellItems(std::uint64_t token, const std::wstring& parsingPath, int sortType,
                                          bool reverse) {
  if (!shared_) return;
  // Collects the superseded jobs so that they are destroyed at the end of the function, after the
  // mutex is released.
  std::vector<TreeJob> replaced;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->stop) return;
    auto& jobs = shared_->jobs;
    for (auto it = jobs.begin(); it != jobs.end();) {
      if (it->kind == TreeJobKind::ShellItems) {
        replaced.push_back(std::move(*it));
        it = jobs.erase(it);
      } else {
        ++it;
      }
    }
    // The token and sort change under the same lock that queues the job, so the worker cannot pick
    // up the new job while the old values still stand.
    shared_->latestShellItemsToken.store(token);
    shared_->shellSortType.store(sortType);
    shared_->shellSortReverse.store(reverse);
    TreeJob job;
    job.token = token;
    job.kind = TreeJobKind::ShellItems;
    job.path = parsingPath;
    job.sortType = sortType;
    job.sortReverse = reverse;
    jobs.push_back(std::move(job));
  }
  shared_->wake.notify_one();
}

namespace {

void RemoveKind(std::deque<TreeJob>& jobs, int kind) {
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [kind](const TreeJob& j) { return j.kind == kind; }),
             jobs.end());
}

}  // namespace

// Changes only the shared atomics, so it needs no mutex and wakes nobody. A job still in the queue
// keeps the sortType and sortReverse it was posted with.
void BrowserTreeWorker::SetShellSort(int sortType, bool reverse) {
  if (!shared_) return;
  shared_->shellSortType.store(sortType);
  shared_->shellSortReverse.store(reverse);
}

void BrowserTreeWorker::CancelShellItems() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  RemoveKind(shared_->jobs, TreeJobKind::ShellItems);
  // Returns the token to 0, its value before any request. This reaches past the queue, since a job
  // already running is no longer in it.
  shared_->latestShellItemsToken.store(0);
}

void BrowserTreeWorker::CancelTileProbes() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  RemoveKind(shared_->jobs, TreeJobKind::TileProbe);
}

std::vector<TreeWorkerResult> BrowserTreeWorker::TakeResults() {
  std::vector<TreeWorkerResult> out;
  if (!shared_) return out;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // Cleared under the mutex together with the swap. A result appended later finds the flag false
  // and announces itself. One appended just before may still post after its result was taken, so
  // the owner must accept an empty vector.
  shared_->resultsPosted.store(false);
  out.swap(shared_->results);
  return out;
}

// The mutex is held except while waiting and while a job runs, so posting is not blocked by slow
// work. Stop is looked at only between jobs here, and jobs still queued at that point are not run.
void BrowserTreeWorker::ThreadMain(std::shared_ptr<Shared> shared) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EnsureSysImageList();
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    // Three jobs queued together all run under one number, say 1. The count becomes 2 only when
    // the loop finds the queue empty again, which makes the cached view settings and mount table
    // stale.
    if (shared->jobs.empty()) ++shared->idleRounds;
    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
    if (shared->stop) break;
    auto& jobs = shared->jobs;
    // Tile probes yield to other work, which otherwise runs in posting order. With probe A, probe
    // B and a FolderTiles job C queued, the order is C, A, B, and a job posted during A still goes
    // ahead of B.
    auto pick = std::find_if(jobs.begin(), jobs.end(), [](const TreeJob& j) { return j.kind != TreeJobKind::TileProbe; });
    if (pick == jobs.end()) pick = jobs.begin();
    TreeJob job = std::move(*pick);
    jobs.erase(pick);
    lock.unlock();
    switch (job.kind) {
      case TreeJobKind::Root:
        shellitems::RunRoot(*shared, job);
        break;
      case TreeJobKind::ResolvePath:
        shellitems::RunResolvePath(*shared, job);
        break;
      case TreeJobKind::FolderTiles:
        shellitems::RunFolderTiles(*shared, job);
        break;
      case TreeJobKind::TileProbe:
        shellitems::RunTileProbe(*shared, job);
        break;
      case TreeJobKind::CheckPaths:
        shellitems::RunCheckPaths(*shared, job);
        break;
      case TreeJobKind::ShellItems:
        shellitems::RunShellItems(*shared, job);
        break;
      case TreeJobKind::ArchiveProbe:
        shellitems::RunArchiveProbe(*shared, job);
        break;
      // Takes Children and also any kind without a case of its own.
      default:
        shellitems::RunChildren(*shared, job);
        break;
    }
    {
      TreeJob finished = std::move(job);  // frees what the job still owned before the lock
    }
    lock.lock();
  }
  // Must come before the reset below: that may free the mutex, and a lock that still owned it
  // would unlock it on destruction.
  lock.unlock();
  // CoUninitialize may only balance a successful CoInitializeEx, and S_FALSE counts as success.
  if (SUCCEEDED(com)) CoUninitialize();
  shared->threadExited.store(true);
  shared.reset();
}

// Takes the mutex itself, so a caller must not hold it: std::mutex is not recursive. The message
// is posted after the lock is released, and only by the call that turns resultsPosted from false
// to true.
void Publish(BrowserTreeWorker::Shared& shared, TreeWorkerResult&& result) {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stop) return;
    shared.results.push_back(std::move(result));
    window = shared.notifyWindow;
  }
  if (window && !shared.resultsPosted.exchange(true)) {
    // A post that fails (the window gone) must not keep every later announcement back.
    if (!PostMessageW(window, kTreeWorkerResultsMessage, 0, 0)) shared.resultsPosted.store(false);
  }
}

void Publish(BrowserTreeWorker::Shared& shared, std::vector<TreeWorkerResult>&& results) {
  if (results.empty()) return;
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.stop) return;
    // One lock covers the whole batch, so TakeResults cannot run between two of its entries.
    for (TreeWorkerResult& r : results) shared.results.push_back(std::move(r));
    window = shared.notifyWindow;
  }
  results.clear();
  if (window && !shared.resultsPosted.exchange(true)) {
    if (!PostMessageW(window, kTreeWorkerResultsMessage, 0, 0)) shared.resultsPosted.store(false);
  }
}

bool Stopped(BrowserTreeWorker::Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  return shared.stop;
}

// Hidden is 0x2 and system 0x4. An entry with 0x4 alone is shown. With 0x6, showHidden on and
// showSuperHidden off, it is skipped, while 0x2 alone would be shown.
bool HiddenRule::Skip(DWORD attributes) const {
  constexpr DWORD kHidden = 0x2, kSystem = 0x4;
  if (!(attributes & kHidden)) return false;
  if (!showHidden) return true;
  return (attributes & kSystem) && !showSuperHidden;
}

HiddenRule ReadHiddenRule() {
  SHELLSTATEW state;
  // The last argument FALSE makes this a read of the settings instead of a write, and the mask
  // selects the two fields used below.
  SHGetSetSettings(&state, SSF_SHOWALLOBJECTS | SSF_SHOWSUPERHIDDEN, FALSE);
  HiddenRule rule;
  rule.showHidden = state.fShowAllObjects != FALSE;
  rule.showSuperHidden = state.fShowSuperHidden != FALSE;
  return rule;
}

// The returned reference points into the snapshot held by shared.runMounts, so it must not be kept
// across a later call, which may replace that snapshot.
const plat::MountSnapshot& RunMounts(BrowserTreeWorker::Shared& shared) {
  // A mount made meanwhile is seen at most this much later than a look per folder would see it.
  constexpr double kRunMountsMaxAgeMs = 50.0;
  std::uint64_t round = 0;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    round = shared.idleRounds;
  }
  const double now = perf::NowMs();
  // A look taken at 1000 ms still serves at 1050 and is renewed just after that, or earlier once
  // the round has changed.
  if (!shared.runMounts || shared.runMountsRound != round || now - shared.runMountsMs > kRunMountsMaxAgeMs) {
    shared.runMounts = plat::CurrentMounts();
    shared.runMountsRound = round;
    shared.runMountsMs = now;
  }
  return *shared.runMounts;
}

HiddenRule RunHiddenRule(BrowserTreeWorker::Shared& shared) {
  std::uint64_t round = 0;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    round = shared.idleRounds;
    // hiddenRuleRound starts at the largest 64-bit value, so the first call never matches and
    // reads the settings.
    if (shared.hiddenRuleRound == shared.idleRounds) {
      HiddenRule rule;
      rule.showHidden = shared.hiddenRuleShowHidden;
      rule.showSuperHidden = shared.hiddenRuleShowSuperHidden;
      return rule;
    }
  }
  const HiddenRule rule = ReadHiddenRule();  // outside the lock: it reads the registry
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Stored under the round copied before the read. Had the count moved on meanwhile, the entry
  // would not match and the next call would read again.
  shared.hiddenRuleRound = round;
  shared.hiddenRuleShowHidden = rule.showHidden;
  shared.hiddenRuleShowSuperHidden = rule.showSuperHidden;
  return rule;
}

}  // namespace shellitems
