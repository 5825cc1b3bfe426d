#include "viewer/filelist/folder_watcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/hooks.h"

namespace filelist {

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// PELLAVO_WATCH_CANCEL_MS, read once: 0..60000 ms, else 100.
long CancelWaitMs() {
  static const long ms = [] {
    const char* v = foundation::HookText(foundation::Hook::WatchCancelMs);
    if (!v) return 100L;
    const size_t len = std::strlen(v);
    if (len < 1 || len > 15) return 100L;
    const long n = std::atol(v);
    return (n >= 0 && n <= 60000) ? n : 100L;
  }();
  return ms;
}

bool Relevant(bool recursive, const std::wstring& name) {
  return recursive || vrellcore::IsImageExtension(vrellcore::LowerExtension(name));
}

std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a.back() == L'/' ? a + b : a + L"/" + b;
}

}  // namespace

FolderWatcher::~FolderWatcher() { Stop(); }

std::wstring FolderWatcher::Folder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return folder_;
}

std::wstring FolderWatcher::FailedFolder() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedFolder_;
}

void FolderWatcher::Start(HWND notifyWindow, const std::wstring& folder, bool recursive) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!folder.empty() && folder == folder_ && recursive == recursive_ && thread_.joinable()) return;
    if (!folder.empty() && folder == failedFolder_) return;
  }
  Stop();
  if (folder.empty()) return;
  if (!stop_.Open()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = folder;
    recursive_ = recursive;
    changed_ = false;
    renames_.clear();
  }
  noticePending_.store(false);
  try {
    thread_ = std::thread(&FolderWatcher::ThreadMain, this, notifyWindow, folder, recursive, &stop_);
  } catch (...) {
    // No thread: no watch runs.
    stop_.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    folder_.clear();
    return;
  }
  perf::Log("watch", "start recursive=%d %ls", recursive ? 1 : 0, folder.c_str());
}

void FolderWatcher::Stop() {
  if (thread_.joinable()) {
    stop_.Raise();
    thread_.join();
  }
  stop_.Close();
  std::lock_guard<std::mutex> lock(mutex_);
  folder_.clear();
  changed_ = false;
  renames_.clear();
}

FolderChanges FolderWatcher::TakeChanges() {
  FolderChanges out;
  std::lock_guard<std::mutex> lock(mutex_);
  out.changed = changed_;
  out.renames = std::move(renames_);
  changed_ = false;
  renames_.clear();
  noticePending_.store(false);
  return out;
}

void FolderWatcher::RecordFailure(const char* what, int err, const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  failedFolder_ = folder;
  perf::Log("watch", "%s failed err=%lu %ls", what, static_cast<unsigned long>(err), folder.c_str());
}

void FolderWatcher::FreeIoState(IoState* state) { delete state; }

void FolderWatcher::ReapCancelledRead(IoState* state) {
  // Nothing reads into the buffer once the watcher thread has left its wait.
  FreeIoState(state);
}

namespace {

// The watched folder itself may be named by a symbolic link; its subfolders are never
// reached through one.
int AddOne(FolderWatcher::IoState& s, const std::wstring& root, const std::wstring& rel) {
  int wd = -1;
  const int err = s.queue.Watch(Join(root, rel), rel.empty(), &wd);
  if (err != 0) return err;
  s.folders[wd] = rel;
  return 0;
}

// Adds a watch for `rel` (relative to root, empty for root itself) and, when recursive, for
// every folder below it that is not a symbolic link. 0, or the errno of a failed add of
// `rel` itself or of a subfolder add that hit the watch limit.
int AddTree(FolderWatcher::IoState& s, const std::wstring& root, const std::wstring& rel, bool recursive) {
  int err = AddOne(s, root, rel);
  if (err != 0) return err;
  if (!recursive) return 0;
  std::vector<std::wstring> pending{rel};
  size_t guard = 0;
  while (!pending.empty() && ++guard < 1000000) {
    const std::wstring cur = std::move(pending.back());
    pending.pop_back();
    const std::string os = plat::PathToOs(Join(root, cur));
    DIR* d = ::opendir(os.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      struct stat st;
      const std::string child = os + "/" + e->d_name;
      if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      const std::wstring childRel = Join(cur, plat::PathFromOs(e->d_name));
      err = AddOne(s, root, childRel);
      if (err == ENOSPC) {
        ::closedir(d);
        return err;
      }
      if (err == 0) pending.push_back(childRel);
    }
    ::closedir(d);
  }
  return 0;
}

// Forgets the watches of `rel` and everything below it.
void DropTree(FolderWatcher::IoState& s, const std::wstring& rel) {
  for (auto it = s.folders.begin(); it != s.folders.end();) {
    const std::wstring& f = it->second;
    if (f == rel || (f.size() > rel.size() && f.compare(0, rel.size(), rel) == 0 && f[rel.size()] == L'/')) {
      s.queue.Unwatch(it->first);
      it = s.folders.erase(it);
    } else {
      ++it;
    }
  }
}

// A folder renamed inside the watch keeps its watches under the new relative path.
void RenameTree(FolderWatcher::IoState& s, const std::wstring& from, const std::wstring& to) {
  for (auto& [wd, f] : s.folders) {
    if (f == from) f = to;
    else if (f.size() > from.size() && f.compare(0, from.size(), from) == 0 && f[from.size()] == L'/')
      f = to + f.substr(from.size());
  }
}

}  // namespace

FolderWatcher::Batch FolderWatcher::WalkBatch(IoState& state, const std::vector<plat::FolderChange>& records,
                                              const std::wstring& folder, bool recursive) {
  Batch out;
  const int topWatch = state.folders.empty() ? -1 : state.folders.begin()->first;
  // Old names of this read by cookie, in the order they came.
  struct Pending {
    std::wstring path;
    std::wstring rel;
    bool relevant;
    bool dir;
  };
  std::map<std::uint32_t, Pending> pending;
  std::vector<std::uint32_t> pendingOrder;
  for (const plat::FolderChange& ev : records) {
    if (ev.flags & plat::kFolderChangeOverflow) {
      // The kernel dropped records: the batch is lost.
      out.changed = true;
      continue;
    }
    if (ev.flags & plat::kFolderChangeWatchGone) {
      if (ev.watch == topWatch) out.topGone = true;
      state.folders.erase(ev.watch);
      continue;
    }
    auto wit = state.folders.find(ev.watch);
    if (wit == state.folders.end() || ev.name.empty()) continue;
    const std::wstring name = plat::PathFromOs(ev.name);
    if (name.empty()) continue;
    const std::wstring rel = Join(wit->second, name);
    const std::wstring full = Join(folder, rel);
    const bool dir = (ev.flags & plat::kFolderChangeIsFolder) != 0;
    const bool relevant = Relevant(recursive, name);
    if (ev.flags & plat::kFolderChangeMovedFrom) {
      if (pending.emplace(ev.cookie, Pending{full, rel, relevant, dir}).second) pendingOrder.push_back(ev.cookie);
    } else if (ev.flags & plat::kFolderChangeMovedTo) {
      auto p = pending.find(ev.cookie);
      if (p != pending.end()) {
        if (relevant || p->second.relevant) {
          out.renames.push_back({p->second.path, full});
          out.changed = true;
        }
        if (recursive && dir) RenameTree(state, p->second.rel, rel);
        pending.erase(p);
      } else {
        // Moved in from outside the watch: an addition.
        out.changed = out.changed || relevant;
        if (recursive && dir) out.newFolders.push_back(rel);
      }
    } else {
      out.changed = out.changed || relevant;
      if (recursive && dir && (ev.flags & plat::kFolderChangeCreated)) out.newFolders.push_back(rel);
    }
  }
  // Old names without a new one in this read left the watch: removals.
  for (std::uint32_t cookie : pendingOrder) {
    auto p = pending.find(cookie);
    if (p == pending.end()) continue;
    out.changed = out.changed || p->second.relevant;
    if (recursive && p->second.dir) DropTree(state, p->second.rel);
    pending.erase(p);
  }
  return out;
}

void FolderWatcher::ThreadMain(FolderWatcher* watcher, HWND notifyWindow, std::wstring folder, bool recursive,
                               const plat::StopSignal* stop) {
  // Open the folder for change notification.
  IoState* state = new (std::nothrow) IoState();
  if (!state) return;
  if (const int err = state->queue.Open(); err != 0) {
    if (err != ENOMEM) watcher->RecordFailure("open", err, folder);
    FreeIoState(state);
    return;
  }
  {
    struct stat st;
    const std::string os = plat::PathToOs(folder);
    const bool found = ::stat(os.c_str(), &st) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
      watcher->RecordFailure("open", !found ? (errno ? errno : ENOENT) : ENOTDIR, folder);
      FreeIoState(state);
      return;
    }
  }
  // Arm: the watches of the folder (and its subfolders in a recursive watch).
  const int armErr = AddTree(*state, folder, std::wstring(), recursive);
  if (armErr != 0) {
    if (armErr == ENOSPC || !state->folders.empty()) watcher->RecordFailure("rdc", armErr, folder);
    else watcher->RecordFailure("open", armErr, folder);
    FreeIoState(state);
    return;
  }

  std::vector<plat::FolderChange> records;
  for (;;) {
    if (state->queue.WaitForRecords(*stop) != plat::FolderChangeQueue::Wait::Records) break;  // a stop
    if (const int err = state->queue.Read(records); err != 0) {
      perf::Log("watch", "overlapped failed err=%lu", static_cast<unsigned long>(err));
      FreeIoState(state);
      return;
    }
    if (records.empty()) continue;
    bool notice = false;
    bool topGone = false;
    {
      std::lock_guard<std::mutex> lock(watcher->mutex_);
      Batch batch = WalkBatch(*state, records, folder, recursive);
      topGone = batch.topGone;
      if (batch.changed) {
        watcher->changed_ = true;
        notice = true;
      }
      for (PathChange& r : batch.renames) watcher->renames_.push_back(std::move(r));
      // New subfolders of a recursive watch are watched too.
      for (const std::wstring& rel : batch.newFolders) {
        const int err = AddTree(*state, folder, rel, true);
        if (err == ENOSPC) {
          watcher->failedFolder_ = folder;
          perf::Log("watch", "rdc failed err=%lu %ls", static_cast<unsigned long>(err), folder.c_str());
          topGone = true;
          break;
        }
      }
    }
    if (notice && !watcher->noticePending_.exchange(true)) {
      if (!PostMessageW(notifyWindow, kNoticeMessage, 0, 0)) watcher->noticePending_.store(false);
    }
    if (topGone) {
      if (watcher->FailedFolder() != folder)
        perf::Log("watch", "overlapped failed err=%lu", static_cast<unsigned long>(ENOENT));
      FreeIoState(state);
      return;
    }
  }

  // Stop inside the thread: nothing is in flight once the wait has returned, so the read
  // completes at once unless the limit is 0, which hands the state to a reaper.
  const double t0 = NowMs();
  const long limit = CancelWaitMs();
  if (limit > 0) {
    perf::Log("watch", "stop cancel completed wait=%.2fms %ls", NowMs() - t0, folder.c_str());
    FreeIoState(state);
    return;
  }
  perf::Log("watch", "stop cancel orphan wait=%.1fms %ls", NowMs() - t0, folder.c_str());
  try {
    std::thread(&FolderWatcher::ReapCancelledRead, state).detach();
  } catch (...) {
    // Without a reaper thread the state is freed here: no read can still write into it.
    FreeIoState(state);
  }
}

}  // namespace filelist
