#pragma once
// The explorer pane's whole state in one record that lives for the run of the process. It is
// built by a static initialiser before any window exists, so it holds no toolkit object then:
// the pane fills its windows in when it is created and its workers stop when it is destroyed,
// never at static destruction.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/explorer/pane/grid_tile.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/explorer/pane/location.h"
#include "viewer/explorer/pane/probe_worker.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/shellitems/tree_worker.h"

namespace app {
struct AppContext;
}  // namespace app
class IDataObject;

namespace explorer {

// The file operation in flight, or the last one finished: who asked, what it does and where,
// and its outcome gathered over the job and its retry.
struct FileOpContext {
  bool active = false;
  std::int32_t tag = 0;   // 1 delete command, 2 paste, 3 drop, 4 sharing-violation retry
  std::int32_t kind = 0;  // 0 delete, 1 copy, 2 move
  std::wstring destFolder;
  std::wstring locationAtStart;
  bool isMove = false;
  bool permanent = false;
  bool retryScheduled = false;
  std::wstring displayedNewPath;
  std::vector<std::wstring> recycledPaths;
  std::uint64_t permanentCount = 0;
  std::int32_t okCount = 0, failCount = 0, skipCount = 0;
  std::uint64_t sameFolderCount = 0;
  double startMs = 0;              // performance-counter milliseconds
  std::uint64_t startFileTime = 0;  // wall clock, FILETIME units
  std::uint32_t clipboardSeq = 0;
};

struct PaneState {
  // Host and context.
  HWND frameWindow = nullptr;
  app::AppContext* ctx = nullptr;
  int dpi = 96;
  bool inited = false;
  bool created = false;
  bool visible = false;        // the list state shows the pane
  RECT area{0, 0, 0, 0};       // the pane's area in the list state
  bool dark = false;
  // The frame's chrome palette as its theme application handed it over.
  explorer::ChromePalette palette{};

  // The file rows the views show.
  ListModel model;

  // View settings.
  int viewMode = 0;  // 0 grid
  bool treePane = true;
  bool previewPane = true;
  int treeDip = 250;
  int previewDip = 240;
  bool treeInImage = false;  // the folder tree beside the image
  bool imageTreeShown = false;
  RECT imageTreeArea{0, 0, 0, 0};  // the tree beside the image

  // Location.
  std::wstring loc;
  std::wstring arc;
  std::vector<std::wstring> history;
  int histPos = -1;
  std::vector<std::wstring> recentDirs;
  std::vector<std::wstring> favDirs;
  bool loading = false;
  double loadStartMs = 0;  // steady-clock milliseconds of the last source swap
  bool firstThumbLogged = true;
  std::uint64_t totalBytes = 0;  // the sizes of the viewer's list summed
  std::wstring pendingLastFolder;

  // Navigation's probe bookkeeping.
  PathProbeWorker probeWorker;
  std::uint64_t probeToken = 0;
  Location pending;  // the location the probe answers for; its text empty when none
  int probeHistPos = -1;
  bool probeFromHistory = false;
  bool probeTreeNav = false;
  double probeStartMs = 0;
  int histPrevPos = -1;  // the position a history step left
  // A start folder on a slow drive, probed after the start.
  std::wstring deferredStart;
  // The start folder's listing the viewer began before the frame was built (empty: none), the
  // viewer's list generation it started as and its steady-clock start in milliseconds.
  std::wstring earlyFolder;
  std::uint64_t earlyGeneration = 0;
  double earlyStartMs = 0;

  // The shell listing and the folder tiles of the location, from the pane's own tree worker.
  std::unique_ptr<shellitems::BrowserTreeWorker> browserWorker;  // made on first use
  bool browserWorkerStarted = false;
  std::uint64_t shellToken = 0;
  std::uint64_t shellCounter = 0;
  bool shellPartial = false;
  std::wstring shellKeepPath;
  std::vector<std::wstring> shellShownFiles;
  int shellSortType = 0;
  bool shellSortReverse = false;
  double shellStartMs = 0;
  int shellCloud = 0;
  bool shellRestorePending = false;  // the next listing is the restore after a failed one
  bool shellIsRestore = false;       // the listing in flight is that restore
  std::uint64_t tilesToken = 0;
  std::vector<GridTile> tiles;
  std::vector<bool> tileIsArchive;
  int folderTiles = 0;
  int archiveTiles = 0;

  // Display names the shell gave its locations, by lower-cased location; never emptied.
  std::unordered_map<std::wstring, std::wstring> locationNames;

  // Where the up command came from, and what navigation restores.
  std::wstring upFrom;
  bool upPending = false;
  bool upSkipSelSync = false;
  // The location a move to a shell location left, which a failed listing goes back to.
  std::wstring restoreLoc;
  std::wstring restoreArc;
  bool restoreFromHistory = false;
  int savedHistPos = -1;
  int savedHistLen = 0;

  // The show sync between the list and the viewer.
  bool throttle = false;
  int wantShow = -1;
  int showRetries = 0;
  int showRetryLast = -1;
  bool selChangeMuted = false;
  int previewIdx = -1;
  // Timer 153 restores the selection once the views laid the new rows out.
  bool selSyncArmed = false;
  bool selSyncForce = false;

  // The splitters being dragged.
  bool treeDrag = false;
  bool previewDrag = false;

  // The child windows; EnsureChildren makes them once.
  HWND gridWindow = nullptr;
  HWND detailWindow = nullptr;
  HWND previewWindow = nullptr;
  bool treeRootsFilled = false;
  std::vector<std::wstring> pendingSelPaths;
  std::wstring renameSelectPath;

  float gridCellDip = 160;  // GridCellSize, snapped
  bool gridInfoLine = true;  // GridInfoLine
  bool detailListStyle = false;

  // The folder tree; a fresh record replaces (and tears down) the old one with the state.
  std::unique_ptr<ExpFolderTree> tree = std::make_unique<ExpFolderTree>();
  HWND treeWindow = nullptr;  // its control (the tree's `window`)
  HWND pathEdit = nullptr;
  HWND searchEdit = nullptr;
  HBRUSH editBrush = nullptr;
  HFONT uiFont = nullptr;

  // A navigation of the folder tree waiting to be carried out.
  bool treeNavPending = false;
  std::wstring treeNavPath;
  // The outcome of the folder tree's last operation ("rename ok", "delete denied:fixed", ...).
  std::string treeOp;
  // The folder whose tree label edit ended and whose rename waits on timer 159 (empty: none),
  // its new name (empty: the edit was cancelled) and the retries after a refused move.
  std::wstring treeRenamePath;
  std::wstring treeRenameName;
  std::int32_t treeRenameRetries = 0;
  // A folder the tree's new-folder command just made, and the location it was made in.
  std::wstring newFolderPath;
  std::wstring newFolderLocation;
  // The viewer opened another source; the follow-up of its new list reads and clears it.
  bool sourceSwapped = false;

  // Dragging files out of the pane, and a close of the frame that waits for it or for an
  // asynchronous drop still running on a data object the drag left behind.
  bool dragging = false;
  bool closeAfterDrag = false;
  std::vector<IDataObject*> dragOutObjects;
  bool closeDeferredPoll = false;
  double closeDeferredStartMs = 0;
  // The watch of a drop's target moving the dragged files away.
  std::vector<std::wstring> dragOutPaths;
  bool dragOutAsync = false;
  unsigned dragOutMoved = 0;
  double dragOutStartMs = 0;
  double dragOutLastGoneMs = 0;
  // The next undo in the list tells what it undoes (armed after a move out of the pane).
  bool undoNoticeArmed = false;
  std::uint64_t undoNoticeMark = 0;

  // Drops onto the views: 0 not armed, 1 drop targets registered, 2 WM_DROPFILES.
  int dropMode = 0;
  int forcedDropKeys = -1;  // the test drop's keys for the next WM_DROPFILES: bit 0 Shift, bit 1 Ctrl
  bool pendingDrop = false;
  bool pendingDropMove = false;
  std::vector<std::wstring> pendingDropPaths;      // files that change folder
  std::vector<std::wstring> pendingDropSamePaths;  // files copied into their own folder
  std::wstring pendingDropTarget;

  // A file operation runs.
  bool fileOpBusy = false;
  // The progress window of the file operation, to which the worker's thread posts; null while
  // there is none (it clears this itself when destroyed).
  HWND fileOpProgress = nullptr;
  FileOpContext fileOpContext;
  std::string fileOpLast;  // "copy:running", "delete:ok", ...
  bool topmostDropped = false;
  std::vector<std::wstring> fileOpRetry;
  bool treeRefreshPending = false;
  std::vector<std::wstring> treeRefreshPaths;

  // The command gate and the key routing.
  const char* cmdRoute = nullptr;
  bool lastKeyConsumed = false;

  // An in-place rename waiting for its commit.
  std::int32_t renamePendingIndex = -1;
  std::wstring renamePendingPath;
  std::wstring renamePendingName;
};

// The process's one pane record.
PaneState& Pane();

// The width in pixels of the left column that holds the folder tree.
int EffectiveTreeWidth();
// The vertical splitter right of the left column; empty when there is none.
RECT TreeSplitterRect();
// The horizontal splitter between the folder tree and the preview; empty when there is none.
RECT PreviewSplitterRect();

}  // namespace explorer
