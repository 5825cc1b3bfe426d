#pragma once
// The tree worker: one background thread with a job queue that does the slow shell and file
// work of a browser or explorer window (folder trees, typed paths, folder tiles, thumbnail
// probes, path checks, shell-items listings, archive probes). The owner's UI thread posts jobs
// and takes results; the worker announces new results with one WM_APP+23 to the owner's
// window, not repeated until the owner has taken them. Stopping never waits for a thread that
// sits in a slow file call: such a thread is left to end by itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/fs/mount_info.h"
#include "platform/shell/shell.h"

namespace shellitems {

// The announcement the owner's window receives (wParam 0, lParam 0).
inline constexpr UINT kTreeWorkerResultsMessage = 0x8000 + 23;

// The job kinds, as the int a job and a result carry.
namespace TreeJobKind {
enum : int {
  Root = 0,
  Children = 1,
  ResolvePath = 2,
  FolderTiles = 3,
  TileProbe = 4,
  CheckPaths = 5,
  ShellItems = 6,
  ArchiveProbe = 7,
};
}  // namespace TreeJobKind

// A ResolvePath job that names folders the tree has listed lists the target's ancestors below
// the deepest of them that leads there, after its own result and in the same job, under the
// tokens that follow its own (token + 1, + 2, … top down); at most this many.
inline constexpr int kResolveAheadMax = 64;

// One folder-tree node or tile.
struct ShellTreeItem {
  PIDLIST_ABSOLUTE pidl = nullptr;  // owned; tile results carry none
  std::wstring path;
  std::wstring name;
  int iconIndex = -1;
  bool hasChildren = false;
  bool isArchive = false;
  std::wstring parsingName;  // where the item has no file-system path

  ShellTreeItem() = default;
  ShellTreeItem(ShellTreeItem&& o) noexcept;
  ShellTreeItem& operator=(ShellTreeItem&& o) noexcept;
  ShellTreeItem(const ShellTreeItem&) = delete;
  ShellTreeItem& operator=(const ShellTreeItem&) = delete;
  ~ShellTreeItem();
};

// One published result; moved, never copied. The owner that takes it owns its lists.
struct TreeWorkerResult {
  std::uint64_t token = 0;
  std::vector<ShellTreeItem> items;  // ResolvePath: the folders it lists ahead, top down (pidl only)
  PIDLIST_ABSOLUTE pidl = nullptr;    // owned (ResolvePath)
  int kind = 0;
  int count = 0;  // children filtered out (first Children chunk), or entries beyond the tile cap
  bool done = false;
  bool ok = false;
  std::wstring text;
  vrellcore::ImageData image;
  int iconIndex = -1;
  bool missing = false;
  std::vector<std::wstring> missingPaths;
  std::vector<std::wstring> filePaths;
  std::vector<std::uint64_t> fileSizes;
  std::wstring name;
  int cloudCount = 0;
  int skippedCount = 0;
  int denied = 0;     // 1 a virtual folder outside the allow list, 2 a Recycle Bin
  int probeHit = -1;  // -1 not decided, 0 nothing to expand, 1 something to expand

  TreeWorkerResult() = default;
  TreeWorkerResult(TreeWorkerResult&& o) noexcept;
  TreeWorkerResult& operator=(TreeWorkerResult&& o) noexcept;
  TreeWorkerResult(const TreeWorkerResult&) = delete;
  TreeWorkerResult& operator=(const TreeWorkerResult&) = delete;
  ~TreeWorkerResult();
};

// One queued job.
struct TreeJob {
  std::uint64_t token = 0;
  int kind = 0;
  PIDLIST_ABSOLUTE pidl = nullptr;  // owned
  std::wstring path;
  std::vector<std::wstring> paths;
  std::vector<PIDLIST_ABSOLUTE> bases;  // owned (ResolvePath): folders the tree has listed
  int sortType = 0;
  bool sortReverse = false;

  TreeJob() = default;
  TreeJob(TreeJob&& o) noexcept;
  TreeJob& operator=(TreeJob&& o) noexcept;
  TreeJob(const TreeJob&) = delete;
  TreeJob& operator=(const TreeJob&) = delete;
  ~TreeJob();
};

class BrowserTreeWorker {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TreeJob> jobs;
    std::vector<TreeWorkerResult> results;
    HWND notifyWindow = nullptr;
    bool stop = false;
    bool includeArchives = false;
    std::atomic<bool> resultsPosted{false};
    std::atomic<bool> threadExited{false};
    std::atomic<std::uint64_t> latestShellItemsToken{0};
    std::atomic<int> shellSortType{0};
    std::atomic<bool> shellSortReverse{false};
    // Counts the times the worker found its queue empty; the jobs of one run of work between
    // two such times share one reading of the view settings (under the mutex).
    std::uint64_t idleRounds = 0;
    std::uint64_t hiddenRuleRound = ~std::uint64_t{0};
    bool hiddenRuleShowHidden = false;
    bool hiddenRuleShowSuperHidden = false;
    // The mount table the probes of one run of work classify their folders on (RunMounts);
    // touched by the worker thread only.
    std::shared_ptr<const plat::MountSnapshot> runMounts;
    std::uint64_t runMountsRound = ~std::uint64_t{0};
    double runMountsMs = 0;
  };

  BrowserTreeWorker() = default;
  BrowserTreeWorker(const BrowserTreeWorker&) = delete;
  BrowserTreeWorker& operator=(const BrowserTreeWorker&) = delete;
  ~BrowserTreeWorker();

  // Starts the thread unless started. A thread that cannot be made is logged and the worker
  // stays not started (false).
  bool Start(HWND notifyWindow, bool includeArchives);
  void Stop();
  bool Started() const { return shared_ != nullptr; }
  // Any kind but CheckPaths and ShellItems; the list passes to the call in every case.
  void Post(std::uint64_t token, int kind, PIDLIST_ABSOLUTE pidl, const std::wstring& path);
  // A ResolvePath job that lists ahead below the deepest of `bases` (the lists pass to the call).
  void PostResolve(std::uint64_t token, const std::wstring& path, std::vector<PIDLIST_ABSOLUTE> bases);
  void PostPathCheck(std::uint64_t token, const std::wstring& path, std::vector<std::wstring> paths);
  // The only queued ShellItems job, and the current one.
  void RequestShellItems(std::uint64_t token, const std::wstring& parsingPath, int sortType, bool reverse);
  void CancelShellItems();
  // The sort the current ShellItems job gives the chunks it has still to deliver.
  void SetShellSort(int sortType, bool reverse);
  void CancelTileProbes();
  std::vector<TreeWorkerResult> TakeResults();
  // Whether an announcement is outstanding (posted and not yet answered by TakeResults).
  bool AnnouncementPending() const { return shared_ && shared_->resultsPosted.load(); }

  static void ThreadMain(std::shared_ptr<Shared> shared);

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace shellitems

// What the job handlers share (tree_jobs.cpp, tile_jobs.cpp, shell_items.cpp).
namespace shellitems {

// Appends the result and announces it (once until the owner takes results); dropped after Stop.
void Publish(BrowserTreeWorker::Shared& shared, TreeWorkerResult&& result);
// Appends the results in their order at once, under one announcement: the owner takes them
// together, never the first of them without the rest.
void Publish(BrowserTreeWorker::Shared& shared, std::vector<TreeWorkerResult>&& results);
// Whether Stop was called (under the mutex).
bool Stopped(BrowserTreeWorker::Shared& shared);

void RunRoot(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunChildren(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunResolvePath(BrowserTreeWorker::Shared& shared, TreeJob& job);
// The ancestors of `target` below the deepest of `bases` that is above it, top down, at most
// kResolveAheadMax (new lists); none when no base is above it.
std::vector<PIDLIST_ABSOLUTE> AheadChain(PCIDLIST_ABSOLUTE target, const std::vector<PIDLIST_ABSOLUTE>& bases);
void RunArchiveProbe(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunFolderTiles(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunTileProbe(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunCheckPaths(BrowserTreeWorker::Shared& shared, TreeJob& job);
void RunShellItems(BrowserTreeWorker::Shared& shared, TreeJob& job);

// Hides an entry the way the shell's view settings do.
struct HiddenRule {
  bool showHidden = false;
  bool showSuperHidden = false;
  bool Skip(DWORD attributes) const;
};
HiddenRule ReadHiddenRule();
// The rule as read once for the current run of queued work: jobs queued together see the
// settings of the moment the first of them ran, and the next run reads them again.
HiddenRule RunHiddenRule(BrowserTreeWorker::Shared& shared);
// The kept mount table (plat::CurrentMounts) as looked at once for the current run of queued
// work, and again once it is 50 ms old: a run of probes asks whether the table changed once,
// not once a folder. Worker thread only.
const plat::MountSnapshot& RunMounts(BrowserTreeWorker::Shared& shared);

// The generic folder icon, and the icon of an archive extension asked once per listing.
int GenericFolderIcon();
int IconOfExtension(std::map<std::wstring, int>& icons, const std::wstring& ext);

}  // namespace shellitems
