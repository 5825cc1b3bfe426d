// The folder watch of the main window: which folder is followed after a listing or source
// change, and when the watcher's accumulated changes are applied (timer 136), deferred
// while the user is in the middle of something.
#include <sys/stat.h>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/deferred_work.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/folder_watcher.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using browser::BrowserWindow;

namespace window {

// Keeps the folder watcher on the listed folder and applies the changes it has collected.
// UpdateFolderWatch does nothing without an engine and a window; otherwise it starts the watcher
// for a plain folder while the WatchFolder setting is on, and stops it for an explicit list, an
// archive or an empty folder path. ApplyPendingFolderChanges passes the collected renames to
// commands::ApplyFolderChanges, or sets a timer to try again while something stands in the way.
// The pending flag and the generation last seen are kept in DeferredWork between tries.
void UpdateFolderWatch(AppContext& ctx) {
  filelist::FolderWatcher& folderWatcher = window::host::FolderWatcherOf(ctx);
  if (!window::host::EngineOf(ctx) || !window::host::Hwnd(ctx)) return;
  filelist::FileList& list = window::host::FileListOf(ctx);
  bool plainFolder, recursive;
  {
    // Both kinds of flag are read in one hold of the list's mutex, so they describe the same state
    // of the list.
    std::lock_guard<std::mutex> lock(list.Mutex());
    plainFolder = !list.isExplicit && !list.isArchive;
    recursive = list.recursive;
  }
  if (window::host::SettingsOf(ctx).values.WatchFolder && plainFolder) {
    const std::wstring folder = list.SourceFolder();
    if (folder.empty())
      folderWatcher.Stop();
    else
      folderWatcher.Start(window::host::Hwnd(ctx), folder, recursive);
    return;
  }
  folderWatcher.Stop();
}

void ApplyPendingFolderChanges(AppContext& ctx, HWND hwnd) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  commands::DeferredWork& deferred = window::host::DeferredOf(ctx);
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  filelist::FolderWatcher& folderWatcher = window::host::FolderWatcherOf(ctx);
  // Each pass starts with no timer and no pending flag. A deferral below sets both again, so one
  // retry at most is waiting.
  KillTimer(hwnd, kTimerFolderChanges);
  deferred.folderChangePending = false;
  if (!window::host::SettingsOf(ctx).values.WatchFolder || !engine) {
    // With watching off or no engine, the collected changes are taken and dropped rather than
    // applied.
    folderWatcher.TakeChanges();
    return;
  }
  const std::uint32_t g = engine->openGeneration.load();
  const HWND active = GetActiveWindow();
  // When framed, the outer frame is the window that counts as the viewer's own for the checks
  // below.
  const HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx);
  const bool enumerating = fileList.IsEnumerating();
  const bool browserActive = window::host::BrowserOf(ctx).frameWnd && active == window::host::BrowserOf(ctx).frameWnd;
  const bool disabled = !IsWindowEnabled(top) || !IsWindowEnabled(window::host::Hwnd(ctx));
  // No active window on this thread counts as no obstacle, and neither does the image browser,
  // which has its own checks below.
  const bool otherActive =
      active && active != top && active != window::host::Hwnd(ctx) && active != window::host::BrowserOf(ctx).frameWnd;
  // A menu loop of this thread, as the layer reports it, or one the window counted through
  // WM_ENTERMENULOOP / WM_EXITMENULOOP.
  GUITHREADINFO gti;
  const bool inMenuMode = GetGUIThreadInfo(GetCurrentThreadId(), &gti) &&
                          (gti.flags & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE | GUI_POPUPMENUMODE)) != 0;
  const bool menuOpen = inMenuMode || window::host::WindowOf(ctx).menuLoopDepth > 0;
  bool browserUnshown = false, shownGone = false;
  if (browserActive) {
    const BrowserWindow& b = window::host::BrowserOf(ctx);
    browserUnshown = b.showPending || b.selectedIndex != window::host::CurrentIndex(ctx);
    if (!browserUnshown) {
      // A negative current index is turned into the largest unsigned value rather than a real
      // position. An empty result then falls back to the document's path.
      std::wstring shown = fileList.PathAt(
          static_cast<std::uint64_t>(window::host::CurrentIndex(ctx) < 0 ? ~0ull : window::host::CurrentIndex(ctx)));
      if (shown.empty()) shown = window::host::DocPath(ctx);
      struct stat st;
      // An archive entry has no file of its own to stat, so a path with "::" is never counted as
      // gone. For others, any stat failure counts.
      shownGone = shown.find(L"::") == std::wstring::npos && shown.size() >= 2 &&
                  ::stat(plat::PathToOs(shown).c_str(), &st) != 0;
    }
  }
  // A generation that differs from the recorded one defers this pass and is recorded. If 4 was
  // stored and 5 is found, 5 is stored, and the next pass can go on if it is still 5.
  const bool generationChanged = g != deferred.folderChangeGeneration;
  if (generationChanged || otherActive || disabled || menuOpen || browserUnshown || shownGone ||
      window::host::ControlBarOf(ctx).sliderDrag || window::host::WebtoonViewOf(ctx).active || enumerating) {
    // The changes have not been taken yet, so a deferral leaves them in the watcher for the retry
    // in 500 ms.
    deferred.folderChangePending = true;
    deferred.folderChangeGeneration = g;
    SetTimer(hwnd, kTimerFolderChanges, 500, nullptr);
    if (enumerating) {
      perf::Log("watch", "defer (enumeration in progress)");
    } else if (!generationChanged && !otherActive && !disabled) {
      // A reason is logged only when no earlier condition already explains the wait; a slider drag
      // or the webtoon view defers without a line.
      if (menuOpen) perf::Log("watch", "defer (menu open)");
      else if (browserUnshown) perf::Log("watch", "defer (image browser selection not shown)");
      else if (shownGone) perf::Log("watch", "defer (image browser shown file gone)");
    }
    return;
  }
  // Taken only after every check has passed, since from here on the changes are applied or found
  // empty.
  filelist::FolderChanges changes = folderWatcher.TakeChanges();
  if (!changes.changed) return;
  if (browserActive) perf::Log("watch", "apply while image browser window active");
  commands::ApplyFolderChanges(ctx, changes.renames);
}

}  // namespace window
