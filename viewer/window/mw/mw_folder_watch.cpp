// The folder watch of the main window: which folder is followed after a listing or source
// change, and when the watcher's accumulated changes are applied (timer 136), deferred
// while the user is in the middle of something.
#include <sys/stat.h>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/window/app_window.h"

namespace appwindow {

void UpdateFolderWatch(AppContext& ctx) {
  if (!ctx.engine || !ctx.hwnd) return;
  vrellcore::FileList& list = ctx.fileList;
  bool plainFolder, recursive;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    plainFolder = !list.isExplicit && !list.isArchive;
    recursive = list.recursive;
  }
  if (ctx.settings.values.WatchFolder && plainFolder) {
    const std::wstring folder = list.SourceFolder();
    if (folder.empty()) ctx.folderWatcher.Stop();
    else ctx.folderWatcher.Start(ctx.hwnd, folder, recursive);
    return;
  }
  ctx.folderWatcher.Stop();
}

void ApplyPendingFolderChanges(AppContext& ctx, HWND hwnd) {
  KillTimer(hwnd, kTimerFolderChanges);
  ctx.deferred.folderChangePending = false;
  if (!ctx.settings.values.WatchFolder || !ctx.engine) {
    ctx.folderWatcher.TakeChanges();
    return;
  }
  const std::uint32_t g = ctx.engine->openGeneration.load();
  const HWND active = GetActiveWindow();
  const HWND top = ctx.attach.framed && ctx.attach.frameHwnd ? ctx.attach.frameHwnd : ctx.hwnd;
  const bool enumerating = ctx.fileList.IsEnumerating();
  const bool browserActive = ctx.browser.frameWnd && active == ctx.browser.frameWnd;
  const bool disabled = !IsWindowEnabled(top) || !IsWindowEnabled(ctx.hwnd);
  const bool otherActive = active && active != top && active != ctx.hwnd && active != ctx.browser.frameWnd;
  // A menu loop of this thread, as the layer reports it, or one the window counted through
  // WM_ENTERMENULOOP / WM_EXITMENULOOP.
  GUITHREADINFO gti;
  const bool inMenuMode = GetGUIThreadInfo(GetCurrentThreadId(), &gti) &&
                          (gti.flags & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE | GUI_POPUPMENUMODE)) != 0;
  const bool menuOpen = inMenuMode || ctx.window.menuLoopDepth > 0;
  bool browserUnshown = false, shownGone = false;
  if (browserActive) {
    const BrowserWindow& b = ctx.browser;
    browserUnshown = b.showPending || b.selectedIndex != ctx.currentIndex;
    if (!browserUnshown) {
      std::wstring shown = ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.currentIndex < 0 ? ~0ull : ctx.currentIndex));
      if (shown.empty()) shown = ctx.docPath;
      struct stat st;
      shownGone = shown.find(L"::") == std::wstring::npos && shown.size() >= 2 &&
                  ::stat(plat::PathToOs(shown).c_str(), &st) != 0;
    }
  }
  const bool generationChanged = g != ctx.deferred.folderChangeGeneration;
  if (generationChanged || otherActive || disabled || menuOpen || browserUnshown || shownGone ||
      ctx.controlBar.sliderDrag || ctx.webtoonView.active || enumerating) {
    ctx.deferred.folderChangePending = true;
    ctx.deferred.folderChangeGeneration = g;
    SetTimer(hwnd, kTimerFolderChanges, 500, nullptr);
    if (enumerating) {
      perf::Log("watch", "defer (enumeration in progress)");
    } else if (!generationChanged && !otherActive && !disabled) {
      if (menuOpen) perf::Log("watch", "defer (menu open)");
      else if (browserUnshown) perf::Log("watch", "defer (image browser selection not shown)");
      else if (shownGone) perf::Log("watch", "defer (image browser shown file gone)");
    }
    return;
  }
  FolderChanges changes = ctx.folderWatcher.TakeChanges();
  if (!changes.changed) return;
  if (browserActive) perf::Log("watch", "apply while image browser window active");
  commands::ApplyFolderChanges(ctx, changes.renames);
}

}  // namespace appwindow
