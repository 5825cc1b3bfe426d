#pragma once
// The delete stack: what the viewer sent to the Trash (or deleted permanently), and the restore
// of the newest entry, directly for up to three files or on a worker thread for more, whose
// result comes back to the main window as WM_APP+53.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/fs/trash.h"
#include "platform/win/types.h"

namespace commands {

// One stack entry. items, when not empty, runs beside paths: the trash item each file became
// (its name may be empty where it is not known).
struct Batch {
  bool permanent = false;
  std::uint64_t count = 0;
  std::vector<std::wstring> paths;
  std::vector<plat::TrashItem> items;
  std::uint64_t deleteStart = 0;  // FILETIME UTC
  std::uint64_t pushTime = 0;
};

struct UndoResult {
  bool permanent = false;
  std::uint64_t count = 0;
  std::uint64_t restored = 0;
  std::uint64_t collide = 0;
  std::uint64_t missing = 0;
  std::uint64_t fail = 0;
  std::vector<std::wstring> restoredPaths;
};

struct TestHooks {
  std::uint32_t workerDelayMs = 0;
  bool failBatch = false;
};

struct AsyncShared {
  std::mutex mutex;
  HWND notifyWindow = nullptr;
  bool done = false;
  bool abandoned = false;
  UndoResult result;
  std::atomic<std::uint32_t> workerThreadId{0};
  std::atomic<bool> finished{false};
};

constexpr std::size_t kMaxStackDepth = 32;

// Pushes. PushRecycled takes the paths (and items) over and leaves the caller's vectors empty.
void PushRecycled(std::vector<std::wstring>& paths, std::uint64_t deleteStartFileTime);
void PushRecycled(std::vector<std::wstring>& paths, std::uint64_t deleteStartFileTime,
                  std::vector<plat::TrashItem>& items);
void PushPermanent(std::size_t count);

// 0 the trash of the path's device can take the file, 1 it cannot, 2 unknown.
int RecycleBinAvailability(const std::wstring& path);

// 0 empty stack, 1 finished here (out filled), 2 a worker took it (WM_APP+53 follows), 3 busy.
int PopAndRestore(HWND notifyWindow, UndoResult& out);
void Shutdown();
// Shutdown, then the state of a fresh process: an empty stack, generation 0, and the test hooks
// read again by the next batch. A test program starts each case from it.
void Reset();

bool BatchRunning();
bool ResultReady();
bool TakeResult(UndoResult& out);
std::uint32_t WorkerThreadId();
std::size_t StackDepth();
std::uint64_t Generation();

// The namespace's log line (tag "delundo"); silent on a worker whose batch was abandoned.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Abandoned();

// The hooks as read from the environment (PELLAVO_TEST_HOOKS=1, PELLAVO_DELUNDO_WORKER_DELAY_MS
// and PELLAVO_DELUNDO_FAIL_BATCH); ReadTestHooks reads them anew, TestHooksOnce once per process.
TestHooks ReadTestHooks();

// --- The restore ---

using FolderCache = std::unordered_map<std::wstring, std::wstring>;
std::wstring NormalizeFolder(const std::wstring& folder, FolderCache& cache);
// The folder (normalised) + "/" + the file name, compared exactly.
std::wstring PathKey(const std::wstring& path, FolderCache& cache);

// One trash item kept by the scan.
struct BinItem {
  plat::TrashItem item;
  std::wstring formerPath;
  std::wstring key;
  std::wstring displayName;
  std::uint64_t deletedTime = 0;
  std::uint64_t size = 0;
  bool fromRecord = false;
  std::wstring binPath;
  plat::FileIdentity identity;  // of the file at binPath when the scan listed it
  bool held = true;  // still in the trash as far as this run knows
  bool claimed = false;
};

struct ScanStats {
  std::size_t bin = 0;
  std::size_t near = 0;
  std::size_t record = 0;
  std::size_t display = 0;
  std::wstring sampleDir;
};

// Scans the trash folders of the wanted folders (and those the hints name) for records whose
// item names begin with one of the wanted file names; the records of `known` items (as the
// trash call returned them) are taken from what they carry while their files are unchanged.
// False when a trash folder that exists cannot be listed.
bool ScanRecycleBin(const std::vector<std::wstring>& wantedFolders, const std::vector<std::wstring>& wantedNames,
                    const std::vector<std::wstring>& hintDirs, FolderCache& cache, ScanStats& stats,
                    std::vector<BinItem>& items, const std::vector<plat::TrashItem>& known = {});

// Restores the batch into `out`. The records of files a batch call brought back are removed
// before it returns, or, given `recordsLeft`, added there for plat::RemoveTrashRecords once the
// result is handed over.
void RunRestore(const Batch& batch, std::size_t depth, bool workerMode, const TestHooks& hooks, UndoResult& out,
                std::vector<std::wstring>* recordsLeft = nullptr);

// Whether a window of the file operations showed up while a batch call ran.
class ShellUiWatch {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::uint32_t threadId = 0;
    double startMs = 0;
    HWND preWindow = nullptr;
    bool seen = false;
    double seenMs = -1;
    std::uint32_t windowThreadId = 0;
    wchar_t className[48] = {};
    int polls = 0;
    bool Poll();
  };
  void Start(std::uint32_t threadId);
  void Stop();
  ~ShellUiWatch() { Stop(); }
  std::shared_ptr<Shared> shared;
  std::thread thread;
  bool started = false;
  bool pre = false;
  bool stopped = false;
};

}  // namespace commands
