// The shell's change notifications: one watcher thread for the process polls the inotify
// queue of the watched folders, a wake-up for newly asked watches, and mountinfo; it turns
// folder records into change records posted to the registered windows, and mount changes
// into WM_DEVICECHANGE.
#include "platform/shell/shell_notify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/folder_changes.h"
#include "platform/fs/mount_info.h"
#include "platform/log/layer_log.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace {

// Reports folder and mount changes to registered windows. Register starts the watcher thread and
// hands out the id that Ask then needs; Ask queues a folder and wakes the thread, which adds the
// watch itself. Run turns inotify records into ChangeRecords through Deliver and Post, and a
// receiver opens one with SHChangeNotification_Lock and frees it with SHChangeNotification_Unlock.
// The mutex guards the registrations and the request queue, while the watches and mount data
// belong to the watcher thread once it runs.
constexpr std::size_t kWatchCap = 1024;

// Owns both pidls, so it is handed round by pointer and never copied: a copy would free them
// twice.
struct ChangeRecord {
  LONG event = 0;
  PIDLIST_ABSOLUTE pidls[2] = {nullptr, nullptr};
  ~ChangeRecord() {
    ILFree(pidls[0]);
    ILFree(pidls[1]);
  }
};

struct Registration {
  HWND hwnd = nullptr;
  UINT msg = 0;
  LONG events = 0;
};

struct Watched {
  PIDLIST_ABSOLUTE folder = nullptr;  // owned
  // Registration ids. Deregister does not remove them here; Post looks each one up and passes over
  // those that are gone.
  std::set<ULONG> owners;
};

struct WatchRequest {
  ULONG id = 0;
  PIDLIST_ABSOLUTE folder = nullptr;  // owned
};

class Watcher {
 public:
  static Watcher& Get() {
    static Watcher* w = new Watcher;  // lives as long as the process, like its thread
    return *w;
  }

  ULONG Register(HWND hwnd, UINT msg, LONG events) {
    std::lock_guard<std::mutex> lock(m_);
    if (!StartLocked()) return 0;
    // Ids count up from 1, which leaves 0 to mean failure.
    const ULONG id = nextId_++;
    regs_[id] = Registration{hwnd, msg, events};
    return id;
  }
  bool Deregister(ULONG id) {
    std::lock_guard<std::mutex> lock(m_);
    return regs_.erase(id) != 0;
  }
  // Takes ownership of the folder: it is freed here when the id is unknown, otherwise by the
  // watcher thread. True means the request was queued, not that a watch exists.
  bool Ask(ULONG id, PIDLIST_ABSOLUTE folder) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!regs_.count(id)) {
        ILFree(folder);
        return false;
      }
      requests_.push_back(WatchRequest{id, folder});
    }
    // Called after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    Wake();
    return true;
  }

 private:
  bool StartLocked() {
    // Starting is tried once. If the eventfd could not be made then, later calls return false as
    // well.
    if (started_) return wake_ >= 0;
    started_ = true;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    // A failure here does not stop the start: the thread still reports mount changes, and AddWatch
    // turns folders away.
    if (queue_.Open() != 0) plat::detail::LayerLog("shell", "notify inotify unavailable errno=%d", errno);
    // The mount table's descriptor reports the changes made after it was opened: opened before
    // the first reading, a mount made while the thread starts is still told.
    mountFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    mountEntries_ = plat::ReadMountInfo();
    mounts_ = MountPoints(mountEntries_);
    // The fields above are filled before the thread exists, so it can use them without the lock.
    std::thread([this] { Run(); }).detach();
    return true;
  }
  void Wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
  }

  static bool SystemMount(const std::string& p) {
    // The name must end or go on with a slash: "/dev/shm" is left out, "/device" is not.
    for (const char* f : {"/proc", "/sys", "/dev"}) {
      const std::size_t n = std::char_traits<char>::length(f);
      if (p.compare(0, n, f) == 0 && (p.size() == n || p[n] == '/')) return true;
    }
    return false;
  }
  static std::set<std::string> MountPoints(const std::vector<plat::MountEntry>& mounts) {
    std::set<std::string> out;
    for (const plat::MountEntry& m : mounts)
      if (!SystemMount(m.mountPoint)) out.insert(m.mountPoint);
    return out;
  }

  void Run() {
    std::vector<plat::FolderChange> records;
    for (;;) {
      // The kernel signals a changed mount table as a priority event on mountinfo, not as ordinary
      // readable data, hence POLLPRI.
      pollfd fds[3] = {{wake_, POLLIN, 0}, {queue_.Descriptor(), POLLIN, 0}, {mountFd_, POLLPRI, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        plat::detail::LayerLog("shell", "notify poll failed errno=%d", errno);
        return;
      }
      if (fds[0].revents & POLLIN) {
        std::uint64_t n = 0;
        (void)!::read(wake_, &n, sizeof n);
        AddAskedWatches();
      }
      if (fds[1].revents & POLLIN) {
        records.clear();
        if (queue_.Read(records) == 0) Deliver(records);
      }
      if (fds[2].revents & (POLLPRI | POLLERR)) MountsChanged();
    }
  }

  void AddAskedWatches() {
    std::deque<WatchRequest> asked;
    {
      std::lock_guard<std::mutex> lock(m_);
      // The queue is taken whole under the lock and worked through outside it, as adding a watch
      // may take long and would block callers of Register and Ask.
      asked.swap(requests_);
    }
    for (WatchRequest& r : asked) {
      AddWatch(r.id, r.folder);
      ILFree(r.folder);
    }
  }

  // Only this thread touches the watches.
  void AddWatch(ULONG id, PCIDLIST_ABSOLUTE folder) {
    if (!queue_.IsOpen() || folder->path.empty()) return;
    // A folder already watched just gains an owner. This comes before the cap test, so it still
    // works when 1024 folders are watched.
    for (auto& [wd, w] : watched_)
      if (ILIsEqual(w.folder, folder)) {
        w.owners.insert(id);
        return;
      }
    if (watched_.size() >= kWatchCap) {
      if (!capLogged_) plat::detail::LayerLog("shell", "notify watch-cap %zu reached, %s unwatched", kWatchCap, folder->path.c_str());
      capLogged_ = true;
      return;
    }
    // Tested before anything touches the path, since a call stuck on a dead mount would hold up
    // this one thread and with it the notifications of all windows.
    if (const plat::MountEntry* m = plat::MountOfPathText(mountEntries_, folder->path); m && plat::MountMayStall(*m, "/sys"))
      return;
    plat::shellfs::StallPoint(folder->path);
    int wd = -1;
    const int err = queue_.Watch(plat::PathFromOs(folder->path), true, &wd);
    if (err != 0) {
      if (err == ENOSPC && !limitLogged_) plat::detail::LayerLog("shell", "notify inotify limit reached at %zu", watched_.size());
      limitLogged_ = limitLogged_ || err == ENOSPC;
      return;
    }
    Watched& w = watched_[wd];
    // When the queue returns a descriptor that is already in the map, the first folder is kept and
    // the id joins its owners.
    if (!w.folder) w.folder = ILClone(folder);
    w.owners.insert(id);
  }

  static PIDLIST_ABSOLUTE ChildOf(PCIDLIST_ABSOLUTE folder, const std::string& name) {
    PIDLIST_ABSOLUTE child = ILClone(folder);
    if (!child) return nullptr;
    // The root already ends in a slash: "/" and "tmp" must give "/tmp", not "//tmp".
    child->path = folder->path == "/" ? "/" + name : folder->path + "/" + name;
    child->type = ITEMIDLIST::Type::Folder;
    // The clone carries the parent's name, which does not fit the child.
    child->name.clear();
    return child;
  }

  // Takes ownership of a and b and frees them at the end; each target gets clones of its own. A
  // registration receives the event when its mask has that bit.
  void Post(LONG event, PIDLIST_ABSOLUTE a, PIDLIST_ABSOLUTE b, const std::set<ULONG>& owners) {
    std::vector<Registration> targets;
    {
      std::lock_guard<std::mutex> lock(m_);
      for (ULONG id : owners) {
        auto it = regs_.find(id);
        if (it != regs_.end() && (it->second.events & event)) targets.push_back(it->second);
      }
    }
    for (const Registration& r : targets) {
      auto* record = new ChangeRecord;
      record->event = event;
      record->pidls[0] = ILClone(a);
      record->pidls[1] = ILClone(b);
      // The record travels in wParam and the process id in lParam, the pair that
      // SHChangeNotification_Lock takes.
      plat::PostMessageWithDeleter(r.hwnd, r.msg, reinterpret_cast<WPARAM>(record), static_cast<LPARAM>(::getpid()),
                             [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<ChangeRecord*>(w); });
    }
    ILFree(a);
    ILFree(b);
  }

  void Deliver(const std::vector<plat::FolderChange>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const plat::FolderChange& r = records[i];
      if (r.flags & plat::kFolderChangeOverflow) {
        // After an overflow it is unknown which changes were lost, so the owners of each watched
        // folder are told to read it again.
        for (auto& [wd, w] : watched_) Post(SHCNE_UPDATEDIR, ILClone(w.folder), nullptr, w.owners);
        continue;
      }
      auto it = watched_.find(r.watch);
      if (it == watched_.end()) continue;
      if (r.flags & plat::kFolderChangeWatchGone) {
        // Watched has no destructor, so its folder is freed by hand before the entry goes.
        ILFree(it->second.folder);
        watched_.erase(it);
        continue;
      }
      if (!(r.flags & plat::kFolderChangeIsFolder)) continue;
      const Watched& w = it->second;
      if (r.flags & plat::kFolderChangeCreated) {
        Post(SHCNE_MKDIR, ChildOf(w.folder, r.name), nullptr, w.owners);
      } else if (r.flags & plat::kFolderChangeDeleted) {
        Post(SHCNE_RMDIR, ChildOf(w.folder, r.name), nullptr, w.owners);
      } else if (r.flags & plat::kFolderChangeMovedFrom) {
        // Its other half, when the kernel gave both, makes one rename.
        const plat::FolderChange* to = nullptr;
        // Two neighbouring records with the same cookie are one move: "x" leaving /a and "y"
        // arriving in /b become a rename from /a/x to /b/y. The increment of i uses up the second
        // record, so it is not reported again as a new folder. If the target folder is not
        // watched, the move is told as a removal.
        if (i + 1 < records.size() && records[i + 1].cookie == r.cookie && (records[i + 1].flags & plat::kFolderChangeMovedTo))
          to = &records[++i];
        const auto target = to ? watched_.find(to->watch) : watched_.end();
        if (to && target != watched_.end())
          Post(SHCNE_RENAMEFOLDER, ChildOf(w.folder, r.name), ChildOf(target->second.folder, to->name), w.owners);
        else
          Post(SHCNE_RMDIR, ChildOf(w.folder, r.name), nullptr, w.owners);
      } else if (r.flags & plat::kFolderChangeMovedTo) {
        // An arrival whose other half did not come just before it looks like a new folder.
        Post(SHCNE_MKDIR, ChildOf(w.folder, r.name), nullptr, w.owners);
      }
    }
  }

  void MountsChanged() {
    mountEntries_ = plat::ReadMountInfo();
    std::set<std::string> now = MountPoints(mountEntries_);
    bool arrived = false, gone = false;
    // Both sets are compared in both directions: from {"/", "/mnt/a"} to {"/", "/mnt/b"} sets
    // arrived and gone. A change that leaves the mount points the same, such as new options, posts
    // nothing.
    for (const std::string& p : now) arrived = arrived || !mounts_.count(p);
    for (const std::string& p : mounts_) gone = gone || !now.count(p);
    mounts_.swap(now);
    if (!arrived && !gone) return;
    // Static because the posted messages carry its address and are read after this function has
    // returned.
    static const DEV_BROADCAST_VOLUME kVolume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
    std::vector<HWND> windows;
    {
      std::lock_guard<std::mutex> lock(m_);
      // A window with several registrations is listed once and gets one message of each kind.
      for (auto& [id, r] : regs_)
        if (std::find(windows.begin(), windows.end(), r.hwnd) == windows.end()) windows.push_back(r.hwnd);
    }
    for (HWND hwnd : windows) {
      if (arrived) PostMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&kVolume));
      if (gone) PostMessageW(hwnd, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&kVolume));
    }
  }

  std::mutex m_;
  bool started_ = false;
  int wake_ = -1;
  int mountFd_ = -1;
  ULONG nextId_ = 1;
  std::map<ULONG, Registration> regs_;
  std::deque<WatchRequest> requests_;
  // The watcher thread's own.
  plat::FolderChangeQueue queue_;
  std::map<int, Watched> watched_;
  std::vector<plat::MountEntry> mountEntries_;  // as last read: the watches' stall test
  std::set<std::string> mounts_;
  bool capLogged_ = false, limitLogged_ = false;
};

}  // namespace

// The folder entries are not used: folders are added one by one with SHChangeNotifyWatchFolder,
// using the id returned here.
ULONG SHChangeNotifyRegister(HWND hwnd, int, LONG events, UINT msg, int, const SHChangeNotifyEntry*) {
  if (!IsWindow(hwnd) || events == 0) return 0;
  return Watcher::Get().Register(hwnd, msg, events);
}

BOOL SHChangeNotifyDeregister(ULONG id) { return id && Watcher::Get().Deregister(id) ? TRUE : FALSE; }

BOOL SHChangeNotifyWatchFolder(ULONG id, PCIDLIST_ABSOLUTE folder) {
  if (!id || !folder || folder->form != ITEMIDLIST::Form::Absolute || folder->path.empty()) return FALSE;
  // Ask takes over the clone, so the caller keeps its own pidl.
  return Watcher::Get().Ask(id, ILClone(folder)) ? TRUE : FALSE;
}

// The handle is the record's own address. The pidls and strings behind them stay valid until the
// matching Unlock; a process id other than this one is refused, since the address means nothing
// elsewhere.
HANDLE SHChangeNotification_Lock(HANDLE change, DWORD processId, PIDLIST_ABSOLUTE** pidls, LONG* event) {
  if (!change || processId != static_cast<DWORD>(::getpid())) return nullptr;
  auto* record = reinterpret_cast<ChangeRecord*>(change);
  if (pidls) *pidls = record->pidls;
  if (event) *event = record->event;
  return change;
}

// Frees the record and its pidls, so it may be called once for each record.
BOOL SHChangeNotification_Unlock(HANDLE lock) {
  if (!lock) return FALSE;
  delete reinterpret_cast<ChangeRecord*>(lock);
  return TRUE;
}
