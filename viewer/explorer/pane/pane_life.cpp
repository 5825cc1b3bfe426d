// The pane's start, showing and hiding, teardown, the cancel of a folder-tree label edit and
// the choice of the first folder.
#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"

using app::AppContext;

namespace explorer {
namespace {

// A stored value above INT_MAX turns negative in the cast, so sizes need the clamp in InitPane: a
// TreeWidth of 0xFFFFFFFF becomes -1 here and 120 there.
int ReadDword(const wchar_t* name, int fallback) {
  DWORD v = 0;
  return explorer::ReadExplorerDword(name, v) ? static_cast<int>(v) : fallback;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Accepts an existing directory that does not lie inside an archive. The text tests come first, so
// an empty path or an archive's inside never reaches the attribute query.
bool UsableFolder(const std::wstring& path) {
  if (path.empty() || ArchivePartOf(path) != path) return false;
  const DWORD a = plat::ShellPathAttributes(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
  // test a missing path would pass as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void Kill(HWND window, std::initializer_list<UINT_PTR> ids) {
  if (!window) return;
  for (UINT_PTR id : ids) KillTimer(window, id);
}

}  // namespace

int ViewModeFromSettings(int startView, bool startViewRead, int viewMode, bool viewModeRead) {
  // StartView 3 gives mode 2 whatever ViewMode holds. StartView 0 or 4, or one that was not read,
  // leaves the choice to ViewMode, and with neither read the mode is 0, the grid.
  const int mode = startViewRead && startView >= 1 && startView <= 3 ? startView - 1 : (viewModeRead ? viewMode : 0);
  return Clamp(mode, 0, 2);
}

bool InitPane(HWND frame, AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.inited) return true;
  pane.frameWindow = frame;
  pane.ctx = &ctx;
  pane.dpi = frame ? static_cast<int>(explorer::host::DpiForWindow(frame)) : 96;
  // A size out of range is pulled to the nearer limit, not replaced by the default: a stored 5000
  // gives 800, a missing value 250.
  pane.treeDip = Clamp(ReadDword(L"TreeWidth", 250), 120, 800);
  pane.previewDip = Clamp(ReadDword(L"PreviewHeight", 240), 100, 600);
  pane.treePane = ReadDword(L"TreePane", 1) != 0;
  pane.previewPane = ReadDword(L"PreviewPane", 1) != 0;
  pane.treeInImage = ReadDword(L"TreeInImage", 0) != 0;
  pane.probeWorker.SetNotifyWindow(frame);
  DWORD startView = 0, viewMode = 0;
  const bool svRead = explorer::ReadExplorerDword(L"StartView", startView);
  const bool vmRead = explorer::ReadExplorerDword(L"ViewMode", viewMode);
  // DWORDs above INT_MAX read as out of range, never as a negative mode.
  pane.viewMode = ViewModeFromSettings(startView > 3 ? 0 : static_cast<int>(startView), svRead,
                                       viewMode > 2 ? 2 : static_cast<int>(viewMode), vmRead);
  LoadLocationLists();
  pane.inited = true;
  perf::Log("uimode", "list init view=%d tree=%d/%ddip preview=%d/%ddip fav=%zu recent=%zu", pane.viewMode,
            pane.treePane ? 1 : 0, pane.treeDip, pane.previewPane ? 1 : 0, pane.previewDip, pane.favDirs.size(),
            pane.recentDirs.size());
  return true;
}

void ShowPane(AppContext& ctx, bool shown) {
  PaneState& pane = Pane();
  if (!pane.inited) return;
  pane.ctx = &ctx;
  if (!shown) {
    // Hiding also drops the running probe and the queued tree navigation, so that neither acts on
    // a pane that is no longer shown.
    CancelProbe("hidden");
    pane.treeNavPending = false;
    pane.treeNavPath.clear();
    pane.visible = false;
    pane.imageTreeShown = false;
    UpdatePaneVisibility();
    return;
  }
  // The child windows are made at the first showing, not in InitPane. The flag is tested again
  // below, so a pane still without children skips the tree and the layout.
  if (!pane.created) EnsureChildren(ctx);
  pane.visible = true;
  pane.imageTreeShown = false;
  UpdatePaneVisibility();
  if (pane.created) {
    // The roots are loaded once; later showings keep the tree as it stands until DestroyPane
    // resets the flag.
    if (!pane.treeRootsFilled) {
      FolderTree().LoadRoot();
      pane.treeRootsFilled = true;
    }
    LayoutPane(pane.area);
  }
}

bool CancelTreeLabelEdit(AppContext& ctx, const char* why) {
  PaneState& pane = Pane();
  std::wstring keyPath;
  if (!pane.created || !FolderTree().LabelEditActive(&keyPath)) return false;
  // True only when the edited item is the one recorded in newFolderPath; a record for another path
  // survives the cancel.
  const bool newFolder = !pane.newFolderPath.empty() && pane.newFolderPath == keyPath;
  perf::Log("uimode", "tree label-edit cancel why=%s new-folder=%d path=%ls", why ? why : "", newFolder ? 1 : 0,
            keyPath.c_str());
  // The record goes before the edit ends, so that code run by the end of the edit no longer finds
  // a new folder waiting for its name.
  if (newFolder) {
    pane.newFolderPath.clear();
    pane.newFolderLocation.clear();
  }
  if (pane.treeWindow) FolderTree().EndLabelEditNow(true);
  // The outcome of the ended edit is processed at once instead of staying queued after this call
  // returns.
  CommitTreeRename(ctx);
  return true;
}

std::wstring ComputeStartFolder() {
  PaneState& pane = Pane();
  pane.deferredStart.clear();
  if (ReadDword(L"StartMode", 0) == 1) {
    const std::wstring fixed = ReadExplorerString(L"StartFolder");
    if (!fixed.empty()) {
      // A slow folder is not checked here, since the attribute query could hold up the start; it
      // is parked in deferredStart. LastFolder is then skipped and the function goes on to
      // Pictures, which gives the list a folder in the meantime.
      if (IsSlowDrivePath(fixed)) {
        if (pane.deferredStart.empty()) pane.deferredStart = NormalizePath(fixed);
      } else if (UsableFolder(fixed)) {
        return fixed;
      }
    }
  }
  if (pane.deferredStart.empty()) {
    const std::wstring last = ReadExplorerString(L"LastFolder");
    if (!last.empty()) {
      if (IsSlowDrivePath(last)) pane.deferredStart = NormalizePath(last);
      else if (UsableFolder(last)) return last;
    }
  }
  const std::wstring pictures = KnownFolderPath(KnownFolder::Pictures);
  if (pictures.empty() || IsSlowDrivePath(pictures)) return pictures;
  return UsableFolder(pictures) ? pictures : std::wstring();
}

void DestroyPane() {
  PaneState& pane = Pane();
  if (!pane.inited) return;
  // Comes first because it needs the frame window and the pending path, both cleared or lost
  // later. It also stops timer 152, which is why the list below leaves that one out.
  SaveLastFolder();
  Kill(pane.frameWindow, {150, 151, 153, kProbeTimeoutTimer});
  if (!pane.pending.text.empty()) perf::Log("uimode", "list probe cancelled token=%llu why=destroy",
                                       static_cast<unsigned long long>(pane.probeToken));
  pane.pending = {};
  pane.probeTreeNav = false;
  pane.probeFromHistory = false;
  pane.probeHistPos = -1;
  pane.probeToken = 0;
  pane.probeWorker.Detach();
  pane.treeNavPath.clear();
  pane.imageTreeShown = false;
  pane.treeNavPending = false;
  Kill(pane.frameWindow, {157, 158, 159, 156});
  pane.newFolderPath.clear();
  pane.newFolderLocation.clear();
  pane.fileOpContext = FileOpContext{};
  if (pane.dragging) perf::Log("explorer", "list destroy during drag (close deferral bypassed)");
  pane.dragging = pane.closeAfterDrag = pane.closeDeferredPoll = pane.fileOpBusy = false;
  if (!pane.dragOutObjects.empty())
    perf::Log("explorer", "list destroy with %zu drag-out data object(s) still held", pane.dragOutObjects.size());
  ClearDragOutWatch();
  DisarmDropTargets();
  pane.pendingSelPaths.clear();
  if (pane.browserWorker) pane.browserWorker->Stop();
  pane.shellToken = pane.tilesToken = 0;
  pane.shellPartial = false;
  // The grid outlives the pane's record, so its window, device and thread end here; the other
  // views' windows go with their objects and the frame.
  Grid().Destroy();
  Preview().Destroy();
  Details().Destroy();
  FolderTree().Destroy();
  pane.treeWindow = nullptr;
  for (HWND* w : {&pane.pathEdit}) {
    if (*w && IsWindow(*w)) DestroyWindow(*w);
    *w = nullptr;
  }
  pane.gridWindow = pane.detailWindow = pane.previewWindow = nullptr;
  // The brush and the font go after the windows, which might otherwise still draw with a deleted
  // object.
  if (pane.editBrush) DeleteObject(pane.editBrush);
  if (pane.uiFont) DeleteObject(pane.uiFont);
  pane.editBrush = nullptr;
  pane.uiFont = nullptr;
  // With these flags down, a later InitPane reads the settings again and ShowPane makes the
  // children and loads the tree's roots anew.
  pane.inited = pane.created = pane.browserWorkerStarted = pane.treeRootsFilled = pane.visible = false;
  pane.frameWindow = nullptr;
  pane.ctx = nullptr;
}

}  // namespace explorer
