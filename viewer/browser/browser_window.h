#pragma once
// The file-browser window beside the viewer, with a graphics device of its own.
#include "platform/win/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "platform/window/tree_view.h"
#include "viewer/browser/tile_kept.h"
#include "viewer/shellitems/tree_worker.h"
#include "viewer/views/notification.h"

namespace app {
struct AppContext;
}  // namespace app
namespace render {
struct GfxDevice;
}  // namespace render
struct DRAWITEMSTRUCT;

namespace browser {

// The browser's tile grid for the view's size, in pixels; made on demand, never stored.
struct TileLayout {
  int clientWidth = 0;
  float viewHeight = 0;  // below the 48 DIP header band and above the 8 DIP bottom margin
  int columns = 1;
  int tileCount = 0;
  int rows = 0;
  float contentHeight = 0;
  float leftX = 0;  // left edge of the first column
  float cell = 0;   // the square thumbnail
  float gap = 0;
  float tileHeight = 0;  // the thumbnail and its label band
  float rowPitch = 0;
};

// A folder, archive or parent tile in front of the file tiles.
struct FolderTile {
  std::wstring path;   // the location the tile opens
  std::wstring label;  // the text under the tile
  int iconIndex = -1;
  bool isArchive = false;
  bool isUp = false;  // leads to the parent location; at most one, always first
};

// The browser's hash maps: 64-bit FNV-1a over a path's UTF-16 units or an index's four bytes,
// low byte first.
struct BrowserPathHash {
  std::size_t operator()(const std::wstring& key) const;
};
struct BrowserIndexHash {
  std::size_t operator()(int key) const;
};

// A probed playlist thumbnail on the device, with the paint that last drew it.
struct ProbeBitmap {
  plat::gfx::BitmapPtr bitmap;
  std::uint64_t stamp = 0;
};

// The record every item of the folder tree carries in its lParam; made when the item is
// inserted, freed on the tree's delete notification.
struct TreeNode {
  PIDLIST_ABSOLUTE pidl = nullptr;  // owned; null for the loading placeholder
  std::wstring path;                // empty for virtual folders (Home, Computer)
  std::wstring name;
  int iconIndex = -1;               // in the system image list, -1 none
  int depth = 0;                    // 0 for the top-level items
  bool loaded = false;              // children listed (or not listable)
  bool loading = false;             // a children request is outstanding

  TreeNode() = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  ~TreeNode();
};

// The node of a tree item (TVM_GETITEMW); null for a null item, the root or a failed query.
TreeNode* TreeItemNode(HWND tree, HTREEITEM item);

struct BrowserWindow {
  HWND frameWnd = nullptr;  // top-level frame, class "PellavoBrowser"; null while closed
  HWND viewWnd = nullptr;   // tile view, class "PellavoBrowserView"
  HBRUSH stripBrush = nullptr;  // the top strip's brush, made on first use
  bool treeVisible = false;  // the folder tree pane is shown
  int treeWidthDip = 240;    // the tree pane's width, 120..800 DIP
  bool splitterDragging = false;
  int splitterStartX = 0, splitterStartWidthPx = 0;
  // The folder tree pane: the control, its own image list (by system icon index, -1 for an
  // icon that could not be copied), the outstanding listings by token (the root's under
  // TVI_ROOT) with their loading placeholders, the walk towards the shown folder, the throttle
  // of navigation by tree selection (timer 142) and the folders waiting for a refresh (timer 143).
  HWND treeWnd = nullptr;
  HIMAGELIST treeImageList = nullptr;
  std::unordered_map<int, int, BrowserIndexHash> treeIconMap;
  std::unordered_map<std::uint64_t, HTREEITEM> pendingChildren;
  std::unordered_map<std::uint64_t, HTREEITEM> pendingPlaceholders;
  std::wstring syncPath;
  PIDLIST_ABSOLUTE syncPidl = nullptr;  // owned
  std::uint64_t syncToken = 0;
  // The walk's deepest item on the way so far; the listings of the folders between it and the
  // target, asked all at once (token -> list, owned) and attached to their items once these are
  // inserted, with the results that came before their items did.
  HTREEITEM syncItem = nullptr;
  std::unordered_map<std::uint64_t, PIDLIST_ABSOLUTE> aheadListings;
  std::unordered_map<std::uint64_t, std::vector<shellitems::TreeWorkerResult>> aheadResults;
  std::vector<shellitems::TreeWorkerResult> readyTreeResults;  // answered ahead, now for their items
  // While the walk waits for the worker the tree does not repaint (redraw off, 100 ms at most,
  // timer 145): its levels reach the widget at once, laid out and painted once.
  bool treePaintHeld = false;
  bool applyingTreeResults = false;  // inside OnTreeResults: held results are applied there
  std::wstring treeSelectedPath;
  bool selectingProgrammatically = false;
  bool treeNavThrottle = false;
  std::wstring deferredTreePath, lastTreeNavPath;
  ULONG shellNotifyId = 0;
  std::vector<PIDLIST_ABSOLUTE> changedFolders;  // owned, no two equal
  DWORD changedSinceTick = 0;  // GetTickCount when the first of changedFolders was queued
  std::vector<PIDLIST_ABSOLUTE> heldFolders;     // owned: changed while being listed
  int treeFilteredCount = 0;
  // The address bar: the navigation buttons (commands 6, 7, 8), the caption and the location
  // with its tooltip, and the font of the bar and the tree.
  HWND backButton = nullptr, forwardButton = nullptr, upButton = nullptr, hoverButton = nullptr;
  HWND addressLabel = nullptr, addressPath = nullptr, addressTooltip = nullptr;
  int addressLabelWidth = 0;
  std::wstring addressText;
  HFONT uiFont = nullptr;
  shellitems::BrowserTreeWorker treeWorker;    // started with the tree, stopped at close
  std::uint64_t requestSerial = 0;  // counter of worker request tokens
  int dpi = 96;                     // the frame's DPI
  // The tile view's own device; its deleter comes with it, so the record needs no complete type.
  std::unique_ptr<render::GfxDevice, void (*)(render::GfxDevice*)> gfx{nullptr, nullptr};
  bool followPosted = false;  // the main window announced a newly shown image; timer 140 runs
  bool showPending = false;   // a show-request is in flight; timer 141 runs
  int lastShowIndex = -1;
  float scrollY = 0;
  // Open is building the window: a resize of the view then neither draws nor asks for
  // thumbnails, since the selection and the tiles it would show are not set yet.
  bool opening = false;
  int thumbSizeDip = 128;  // one of 96, 128, 160, 192, 224, 256
  // The selected file's index in the viewer's list (item index in the playlist view), -1 none.
  int selectedIndex = -1;
  int hoverTile = -1;
  bool thumbDragging = false;
  int thumbDragStartY = 0;
  float thumbDragStartScroll = 0;
  std::wstring filterText;
  // Ratings read for the tiles, by path; an entry goes after every rating written to its path.
  std::unordered_map<std::wstring, int> ratingCache;
  bool filterFocused = false;
  bool keyIsRepeat = false;
  int injectedModifiers = -1;  // modifier bits of an injected key, -1 = read the keyboard
  std::vector<int> visibleFiles;  // ascending file indices shown while fileFilterActive
  bool fileFilterActive = false;
  std::unordered_set<int> multiSelection;
  int hoverHeader = 0;
  bool headerFormatMade = false;
  plat::gfx::TextFormat headerFormat;
  std::vector<FolderTile> folderTiles;
  std::vector<int> visibleFolderTiles;  // indices into folderTiles shown while a filter is set
  int focusedFolderTile = -1;
  std::uint64_t folderTilesToken = 0;
  std::wstring folderTilesFolder;
  std::wstring requestedArchiveDir, tilesArchivePath, archiveDir;
  std::vector<std::wstring> history;
  int historyPos = -1;
  std::wstring pendingTarget, upTarget;
  bool playlistView = false;  // the browser shows a playlist instead of the file list
  std::wstring playlistName;
  std::vector<std::wstring> playlistItems;
  std::unordered_set<std::wstring> probesInFlight, missingItems;
  // System icons by icon index (a failed one kept as null), engine thumbnails by list index,
  // probed thumbnails waiting for their upload and uploaded (at most about 500 each), icons
  // of probed items without a thumbnail.
  std::unordered_map<int, plat::gfx::BitmapPtr, BrowserIndexHash> iconBitmaps;
  std::unordered_map<int, plat::gfx::BitmapPtr, BrowserIndexHash> thumbBitmaps;
  std::unordered_map<std::wstring, vrellcore::ImageData, BrowserPathHash> probeImages;
  std::unordered_map<std::wstring, int, BrowserPathHash> probeIcons;
  std::unordered_map<std::wstring, ProbeBitmap, BrowserPathHash> probeBitmaps;
  std::uint64_t playlistPaintSerial = 0;  // one per paint of the playlist view
  bool playlistPressed = false, playlistDragging = false;
  int dragItem = -1, dropSlot = -1;
  int pressX = 0, pressY = 0;
  std::uint64_t cleanToken = 0;
  std::vector<std::wstring> addToNames;  // the Add-to submenu's playlists, at most 32, in menu order
  views::Notification toast;             // the browser's own toasts, drawn over the tiles
  std::uint32_t gfxGeneration = 0;
  // The tile labels' text format (centred, one line, cut with an ellipsis); made at the next
  // paint when absent.
  bool labelFormatMade = false;
  plat::gfx::TextFormat labelFormat;
  TileKept kept;  // the header's and the labels' pictures kept between frames
  std::wstring slowSkipLogged;  // the slow folder the star filter last skipped

  // Creates and shows the window; closes it (the frame's WM_DESTROY); applies a name filter
  // ("*N": rated N and up).
  static void Open(app::AppContext& ctx);
  static void Close(app::AppContext& ctx);
  static void SetFilter(app::AppContext& ctx, const std::wstring& text);
  // Sets the frame title from the selection and the list's count.
  static void UpdateTitle(app::AppContext& ctx);
  // Rebuilds the browser's tiles after the viewer's file list changed.
  static void OnListChanged(app::AppContext& ctx);
  // Drops the cached thumbnails (they are colour-managed for the display).
  static void ClearThumbnailCache(app::AppContext& ctx);
  static void ComputeTileLayout(TileLayout& out, app::AppContext& ctx);
  // Re-requests the thumbnails and probes of the visible tiles.
  static void RequestVisibleProbes(app::AppContext& ctx, const TileLayout& layout);
  static void EnsureFocusVisible(app::AppContext& ctx, const TileLayout& layout);
  // Tile positions: the visible folder tiles first, then the files (or the playlist's items).
  static int TileCount(app::AppContext& ctx);
  static int FileIndexOfTile(app::AppContext& ctx, int position);
  static int TileOfFileIndex(app::AppContext& ctx, int index);
  static const FolderTile* FolderTileAt(app::AppContext& ctx, int position);
  static int TileOfFolderTile(app::AppContext& ctx, int index);
  // The position under a point of the view, -1 in a gap or past the tiles.
  static int TileAtPoint(app::AppContext& ctx, const TileLayout& layout, int x, int y);
  static void VisibleTileRange(app::AppContext& ctx, const TileLayout& layout, int& first, int& last);
  // The thumbnail size step nearest thumbSizeDip (0..5), and a step up or down keeping the
  // top row's first tile at the top.
  static int ThumbStep(app::AppContext& ctx);
  static void StepThumbSize(app::AppContext& ctx, int delta);
  static void RebuildFolderTiles(app::AppContext& ctx);
  static void InsertUpTile(app::AppContext& ctx);
  static void RebuildFolderFilter(app::AppContext& ctx);
  static void RebuildFileFilter(app::AppContext& ctx);
  // History: a location the viewer reached is recorded once, pending targets never.
  static void PushHistory(app::AppContext& ctx);
  static void Navigate(app::AppContext& ctx, const std::wstring& target);
  static void EnterArchiveDir(app::AppContext& ctx, const std::wstring& dir);
  static void ValidateArchiveDir(app::AppContext& ctx);
  static void GoBack(app::AppContext& ctx);
  static void GoForward(app::AppContext& ctx);
  static void GoUp(app::AppContext& ctx);
  static void RefreshAll(app::AppContext& ctx);
  static void UpdateNavButtons(app::AppContext& ctx);
  static void LeavePlaylistView(app::AppContext& ctx, const char* reason);
  static std::wstring CurrentLocation(app::AppContext& ctx);
  static void FocusTile(app::AppContext& ctx, int position);
  static void EnterFolderTile(app::AppContext& ctx, int index);
  // Reloads the playlist view's items when that view is shown; shows items the store just gave
  // (the selection clamped, the visible ones probed).
  static void RefreshPlaylistView(app::AppContext& ctx);
  static void ShowPlaylistItems(app::AppContext& ctx, std::vector<std::wstring> items);
  static void EnterPlaylistView(app::AppContext& ctx, const std::wstring& name);
  // The address-bar text of the playlist view: the playlists' root, '\' and the name.
  static std::wstring PlaylistAddressText(app::AppContext& ctx);
  // The selection ascending (the multi-selection, else the selected index), and its paths:
  // playlist items in the playlist view, else the viewer's list entries; empty ones skipped.
  static std::vector<int> SelectedIndices(app::AppContext& ctx);
  static std::vector<std::wstring> SelectedPaths(app::AppContext& ctx);
  // The playlist edits: add the selection to the Add-to submenu's entry `index` (-1 a new
  // playlist), make a new playlist, rename, delete the shown one, remove the selected items,
  // ask the worker which items are gone and remove those it names.
  static void AddSelectionToPlaylist(app::AppContext& ctx, int index);
  static void CreatePlaylist(app::AppContext& ctx);
  static void RenamePlaylist(app::AppContext& ctx, const std::wstring& name);
  static void DeleteShownPlaylist(app::AppContext& ctx);
  static void RemoveSelectedPlaylistItems(app::AppContext& ctx);
  static void CleanBrokenItems(app::AppContext& ctx);
  static void OnCleanBrokenResult(app::AppContext& ctx, const std::wstring& name,
                                  const std::vector<std::wstring>& missing);
  // The insertion slot of the playlist drag under a view point (0..item count), -1 when the
  // layout has none.
  static int DropSlotAt(app::AppContext& ctx, const TileLayout& layout, int x, int y);
  // The armed playlist drag: a pointer move (true to repaint) and the release that drops it.
  static bool MovePlaylistDrag(app::AppContext& ctx, int x, int y);
  static void DropPlaylistDrag(app::AppContext& ctx);
  // The tree pane, the address bar and the tree worker.
  static void CreateTree(app::AppContext& ctx);
  static void DestroyTree(app::AppContext& ctx);
  static void LayoutChildren(app::AppContext& ctx);
  // Lists the tree's caret folder anew and syncs the tree back to its selection (F5).
  static void RefreshTree(app::AppContext& ctx);
  static void ApplyDpiMetrics(app::AppContext& ctx);
  // The tree's dark theme and colours again, after a theme or system colour change.
  static void ApplyTreeTheme(app::AppContext& ctx);
  // The tree control's notifications (items deleted, expanding, display info, selection).
  static LRESULT OnTreeNotify(app::AppContext& ctx, LPARAM notify);
  // The splitter between the tree and the tiles: its cursor (true when the point is over
  // it) and its drag by the frame's mouse messages (true when the message was the drag's).
  static bool SplitterSetCursor(app::AppContext& ctx);
  static bool OnSplitterMouse(app::AppContext& ctx, UINT msg, int x, int y);
  // Shell change notifications (WM_APP+24) and volume arrival or removal.
  static void OnShellNotify(app::AppContext& ctx, WPARAM wParam, LPARAM lParam);
  static void OnDeviceChange(app::AppContext& ctx, WPARAM wParam, LPARAM lParam);
  // The address bar: its owner-drawn buttons (false for another control) and the colours of
  // its statics (null for another control).
  static bool DrawNavButton(app::AppContext& ctx, const DRAWITEMSTRUCT* item);
  static HBRUSH AddressStaticColors(app::AppContext& ctx, HDC dc, HWND control);
  static void ToggleTree(app::AppContext& ctx);
  // The tree's nodes: one inserted under a parent (taking the item's list, path and name), or
  // a listing's items in their order in one insertion (their new items, null where not
  // inserted), the root and a node's children asked of the worker, a node listed anew (false
  // when it has no list or is loading).
  static HTREEITEM InsertTreeNode(app::AppContext& ctx, HTREEITEM parent, shellitems::ShellTreeItem& item, int depth);
  static std::vector<HTREEITEM> InsertTreeNodes(app::AppContext& ctx, HTREEITEM parent,
                                                std::vector<shellitems::ShellTreeItem>& items, int depth);
  static void RequestTreeRoot(app::AppContext& ctx);
  static void LoadTreeChildren(app::AppContext& ctx, HTREEITEM item, TreeNode* node);
  static bool RefreshTreeNode(app::AppContext& ctx, HTREEITEM item);
  // The tree follows the browser's folder: the walk is started here and goes on one step per
  // tree result.
  static void SyncTreeToPath(app::AppContext& ctx, const std::wstring& path);
  static void ContinueTreeSync(app::AppContext& ctx);
  static void ClearTreeSync(app::AppContext& ctx);
  static void HoldTreePaint(app::AppContext& ctx);
  static void ReleaseTreePaint(app::AppContext& ctx);
  // The listings the walk asks ahead: those of the folders below `from` on the way to the
  // target asked of the worker; the one of a folder whose node is about to be listed taken (its
  // token, 0 when none was asked; results already here go to readyTreeResults); those of a
  // folder (null: all) dropped, since it changed or the walk ended.
  static void ListAheadOfSync(app::AppContext& ctx, PCIDLIST_ABSOLUTE from);
  static std::uint64_t TakeAheadListing(app::AppContext& ctx, PCIDLIST_ABSOLUTE folder);
  static void DropAheadListings(app::AppContext& ctx, PCIDLIST_ABSOLUTE folder);
  static void NavigateFromTree(app::AppContext& ctx, const std::wstring& path);
  // A folder to list anew in the tree after a shell or volume change (the list passes to the
  // queue, or is freed when an equal one waits or `capped` and 64 wait).
  static void QueueChangedFolder(app::AppContext& ctx, PIDLIST_ABSOLUTE pidl, bool capped);
  // The changes held for a node while it was listed, queued once its listing is done.
  static void ApplyHeldChanges(app::AppContext& ctx, HTREEITEM item);
  // The frame's registration for shell changes (WM_APP+24), and the watch of a listed folder.
  static void RegisterShellChanges(app::AppContext& ctx);
  static void UnregisterShellChanges(app::AppContext& ctx);
  static void WatchTreeFolder(app::AppContext& ctx, const TreeNode& node);
  static void CreateAddressBar(app::AppContext& ctx);
  static std::wstring CurrentFolder(app::AppContext& ctx);
  static void SetAddressText(app::AppContext& ctx, const std::wstring& text);
  static void OnCommand(app::AppContext& ctx, int id);
  // The print command of the folder view (command 17): the selected files, in list order,
  // printed as one job; the frame is activated again afterwards.
  static void PrintSelection(app::AppContext& ctx);
  static void OnWorkerResults(app::AppContext& ctx);
  // The worker's tile results: folder listings (kind 3) and playlist probes (kind 4) here,
  // broken-item checks of a playlist (kind 5) and the tree's results (kinds 0 to 2) passed on.
  static void OnPlaylistCheckResult(app::AppContext& ctx, shellitems::TreeWorkerResult& result);
  static void OnTreeResults(app::AppContext& ctx, std::vector<shellitems::TreeWorkerResult>& results);
  // The tiles' pictures on the view's device, cached: a system icon, an engine thumbnail, a
  // probed playlist thumbnail; null while there is none.
  static plat::gfx::BitmapPtr SystemIconBitmap(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int iconIndex);
  static plat::gfx::BitmapPtr EngineThumbBitmap(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int index);
  static plat::gfx::BitmapPtr ProbeThumbBitmap(app::AppContext& ctx, plat::gfx::DeviceContext* dc,
                                               const std::wstring& path);
  static void EnsureLabelFormat(app::AppContext& ctx);
  // One frame of the tile view; the header strip and the toasts last.
  static void PaintTiles(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  static void PaintHeader(app::AppContext& ctx, plat::gfx::DeviceContext* dc, const TileLayout& layout);
  // The header element under a view point: 0 none, 1 sort chip, 2 clear button, 3 filter
  // box, 4 tree toggle.
  static int HeaderHitTest(app::AppContext& ctx, const TileLayout& layout, int x, int y);
  // The filter box in the header strip, in view pixels.
  static plat::gfx::RectF FilterBoxRect(app::AppContext& ctx, int viewWidth);
  // The star rating of a file for its badge, 0..5, cached until the next navigation.
  static int RatingOf(app::AppContext& ctx, const std::wstring& path);
  // Input of the tile view: keys (true when handled), characters, presses (true when one hit
  // something of the view), the pointer's moves (true to repaint), releases, right clicks.
  static bool OnKeyDown(app::AppContext& ctx, int vk);
  static void OnChar(app::AppContext& ctx, unsigned ch);
  static bool OnViewButtonDown(app::AppContext& ctx, unsigned keys, int x, int y);
  static bool OnViewMouseMove(app::AppContext& ctx, unsigned keys, int x, int y);
  static void OnViewButtonUp(app::AppContext& ctx, unsigned keys, int x, int y);
  static void OnViewRightClick(app::AppContext& ctx, int x, int y);
  // The tile view's context menu at a view point, built, shown and carried out; with
  // `overFolder` the commands on the selected files are grayed (the click named a folder).
  static void ShowContextMenu(app::AppContext& ctx, int x, int y, bool overFolder = false);
  static void CancelPlaylistDrag(app::AppContext& ctx);
  static void ShowSortMenu(app::AppContext& ctx);
  // Asks the viewer to show the selected file: at once, then at most once per 100 ms while
  // the selection keeps moving; and the same followed by closing the browser.
  static void RequestShow(app::AppContext& ctx);
  static void ShowAndClose(app::AppContext& ctx);
  // The filter box takes or leaves the keyboard, with its log line.
  static void FocusFilter(app::AppContext& ctx);
  static void LeaveFilter(app::AppContext& ctx);
  static void WriteStateDump(app::AppContext& ctx);
  // The display names of up to 60 children of a tree item (of the top level for null), joined
  // by '|'; empty without a tree.
  static std::wstring TreeChildLabels(app::AppContext& ctx, HTREEITEM item);
  // The state dump's text: 62 key=value lines, each ended by CR LF.
  static std::wstring StateDumpText(app::AppContext& ctx);
  static void FollowCurrentImage(app::AppContext& ctx);
  static void ResendShowRequest(app::AppContext& ctx);
  static void TreeNavThrottle(app::AppContext& ctx);
  static void RefreshQueuedTreeFolders(app::AppContext& ctx);
  static void OnPendingTimeout(app::AppContext& ctx);
  // The tree pane's width in pixels.
  int TreePaneWidth() const;
  // Where the tile view begins: right of the tree pane and its splitter, 0 without the pane.
  int ViewLeft() const;
};

// The shell's small folder icon, looked up once per process; -1 when there is none.
int FolderIconIndex();

// Icon pixels of a theme or shipped icon file at size x size: premultiplied when the file has
// alpha, opaque when it has none; empty when it cannot be read.
vrellcore::ImageData IconToImage(const std::wstring& file, int size);
// The icon file for a shell icon name at a pixel size: the icon theme (Adwaita, then hicolor;
// the exact PNG size, else the scalable SVG, else the nearest larger PNG, else the largest),
// else the program's own fallback for its kind; empty when none is there.
std::wstring IconFileFor(const std::string& iconName, int size);
// The tile view's render callback (user data: the AppContext).
void BrowserRenderCallback(void* user, plat::gfx::DeviceContext* dc);

// The frame's and the tile view's window procedures.
LRESULT BrowserFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT BrowserViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The navigation buttons' subclass (data: the AppContext): the hovered button and its repaint.
LRESULT NavButtonHoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

// The browser's shortcuts while the folder tree has the focus: installed on the tree control
// with the context (the control's own procedure gets every other message); it removes
// itself when the control goes.
void InstallBrowserTreeKeys(HWND tree, app::AppContext* ctx);
LRESULT BrowserTreeKeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace browser
