#pragma once
// The shell file-operation worker: copies, moves and deletes (into the Trash) on one thread of
// its own, one request at a time, with the outcome posted to a window as WM_APP+48; the
// process-wide OLE state; and the per-thread named modal scopes whose re-entrant messages
// are logged.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/types.h"

namespace commands {

constexpr UINT kResultMessage = 0x8000 + 48;  // WM_APP+48
constexpr UINT kProgressMessage = 0x8000 + 49;  // WM_APP+49, to the progress window
constexpr HRESULT kUserCancelled = static_cast<HRESULT>(0x80270000u);
constexpr HRESULT kPending = static_cast<HRESULT>(0x0027000Bu);

struct Request {
  std::int32_t kind = 0;  // 0 delete, 1 copy, 2 move
  std::vector<std::wstring> sources;
  std::vector<std::wstring> renameSources;  // copies: a second pass that keeps both on collision
  std::wstring targetFolder;
  HWND ownerWindow = nullptr;  // asked about taken names and permanent deletes; null: skip / fail
  std::uint32_t originTag = 0;  // 3: a drop
  std::uint32_t testDelayMs = 0;
  bool warnPermanentDelete = false;
};

struct ItemOutcome {
  std::wstring path;
  HRESULT hr = 0;
  bool reported = false;
  bool recycled = false;
  std::wstring newPath;
  bool stillPresent = false;
  bool gone = false;
};

struct Result {
  std::int32_t kind = 0;
  std::uint32_t originTag = 0;
  std::wstring targetFolder;
  std::vector<std::wstring> sources, renameSources;
  HRESULT hr = E_FAIL;
  HRESULT hr2 = 0;
  bool renamePassRan = false;
  bool aborted = false;
  std::int32_t ok = 0, fail = 0, skip = 0;
  std::vector<ItemOutcome> items;
  double durationMs = 0;
};

// What one pass reported for a source (the item map's value).
struct ItemRecord {
  std::wstring requested;
  HRESULT hr = 0;
  bool reported = false;
  bool recycled = false;
  std::wstring newPath;
};
using ItemMap = std::vector<std::pair<std::wstring, ItemRecord>>;

struct WorkerState {
  std::mutex mutex;
  std::condition_variable wake;
  HWND notifyWindow = nullptr;
  HWND askWindow = nullptr;  // on the submitting thread: answers the questions of a pass
  std::optional<Request> pending;
  std::unique_ptr<Result> lastResult;
  bool stopRequested = false;
  bool busy = false;
  std::uint32_t testDelayMs = 0;
  std::atomic<bool> posted{false};
  std::atomic<bool> ended{false};
  // The running job's progress (items done of all) for a progress window, one post pending at
  // most, and its cancel, which takes effect after the item in hand.
  HWND progressWindow = nullptr;
  std::atomic<std::uint64_t> progressDone{0}, progressTotal{0};
  std::atomic<bool> progressPosted{false};
  std::atomic<std::int64_t> progressPostMs{0};  // steady clock of the last post
  std::atomic<bool> cancel{false};
};

class Worker {
 public:
  static Worker& Instance() {
    static Worker worker;
    return worker;
  }
  ~Worker();
  void SetNotifyWindow(HWND hwnd);
  bool Submit(Request&& request);
  std::unique_ptr<Result> TakeResult();
  // Asks the worker to stop and returns within about timeoutMs; a thread still running then
  // is detached and keeps its own reference to the state.
  void Stop(unsigned timeoutMs);
  // The one-shot delay moved into the next submitted request.
  void SetTestDelay(std::uint32_t ms);
  bool Busy();
  // The window told of the running job's progress (null: none); reading the progress clears
  // its pending post.
  void SetProgressWindow(HWND hwnd);
  void TakeProgress(std::uint64_t* done, std::uint64_t* total);
  // Stops the running job after its current item (a delete's: its batch for the Trash); the
  // job then reports as aborted, each item as it ended.
  void Cancel();

 private:
  static void ThreadMain(std::shared_ptr<WorkerState> state);
  void EnsureState();
  std::shared_ptr<WorkerState> state_;
  std::thread thread_;
};

// The key of a source in the item map (paths are compared exactly).
std::wstring NormalizePathKey(const std::wstring& path);
// One pass over `paths`: copies or moves them into the target folder, or deletes them into the
// Trash; fills the map's records. The HRESULT of the pass.
HRESULT RunFileOperation(const Request& request, const std::vector<std::wstring>& paths, bool renameOnCollision,
                         ItemMap& map, bool* aborted, const std::shared_ptr<WorkerState>& state);
// One item of the running job is done: the progress window hears of it; false once cancelled.
bool ReportProgress(WorkerState& state);
void ClassifyItems(Result& result, const std::vector<std::wstring>& paths, const ItemMap& map);

// 0 untried, positive after a successful initialisation, negative after a failure.
inline std::atomic<int>& OleState() {
  static std::atomic<int> state{0};
  return state;
}
bool EnsureOleInitialized();
const char* ApartmentName();

// Named modal scopes of the calling thread: entering returns the previous name.
const char* EnterModalScope(const char* name);
void LeaveModalScope(const char* const* previousName);
struct ModalScope {
  const char* previous;
  explicit ModalScope(const char* name) : previous(EnterModalScope(name)) {}
  ~ModalScope() { LeaveModalScope(&previous); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace commands
