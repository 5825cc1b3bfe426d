#pragma once
// The folder watcher follows the shown folder on a thread of its own and tells
// the main window, with one posted WM_APP+12 at a time, that files appeared, disappeared
// or were renamed. The window takes the accumulated changes with TakeChanges; the watcher
// never touches the list. Start, Stop, TakeChanges and the destructor run on the UI thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/folder_changes.h"
#include "platform/win/types.h"

namespace filelist {

// A renamed file or folder: its old and new full path.
struct PathChange {
  std::wstring oldPath;
  std::wstring newPath;
};

struct FolderChanges {
  bool changed = false;               // a relevant change (or a lost batch) since the last take
  std::vector<PathChange> renames;    // in arrival order
};

class FolderWatcher {
 public:
  // The notice posted to the window (wParam 0, lParam 0).
  static constexpr UINT kNoticeMessage = 0x800C;  // WM_APP + 12

  FolderWatcher() = default;
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Begins or changes the watch; the same folder and mode again does nothing; an empty
  // folder stops it; the folder that failed last is not tried again.
  void Start(HWND notifyWindow, const std::wstring& folder, bool recursive);
  // Ends the watch and joins the thread. Never from the watcher thread.
  void Stop();
  // Moves the accumulated changes out and allows the next notice.
  FolderChanges TakeChanges();

  // For tests and dumps.
  std::wstring Folder();
  std::wstring FailedFolder();
  bool IsRunning() const { return thread_.joinable(); }

  // One outstanding directory read: the change queue and its watches with the folder each
  // stands for (relative to the watched folder).
  struct IoState {
    plat::FolderChangeQueue queue;
    std::map<int, std::wstring> folders;
  };
  // What one read of notification records holds for a watch of `folder`.
  struct Batch {
    bool changed = false;
    std::vector<PathChange> renames;
    std::vector<std::wstring> newFolders;  // relative; to be watched in a recursive watch
    bool topGone = false;                  // the watched folder itself went away
  };
  // Walks the change records of one read (renames paired by cookie within it).
  static Batch WalkBatch(IoState& state, const std::vector<plat::FolderChange>& records, const std::wstring& folder,
                         bool recursive);

 private:
  static void ThreadMain(FolderWatcher* watcher, HWND notifyWindow, std::wstring folder, bool recursive,
                         const plat::StopSignal* stop);
  static void ReapCancelledRead(IoState* state);
  static void FreeIoState(IoState* state);
  void RecordFailure(const char* what, int err, const std::wstring& folder);

  std::thread thread_;
  plat::StopSignal stop_;  // open while a watch runs
  std::mutex mutex_;
  std::wstring folder_;
  bool recursive_ = false;
  std::wstring failedFolder_;
  bool changed_ = false;
  std::vector<PathChange> renames_;
  std::atomic<bool> noticePending_{false};
};

}  // namespace filelist
