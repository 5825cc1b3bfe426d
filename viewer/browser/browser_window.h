#pragma once
// The file-browser window beside the viewer, with a graphics device of its own.
#include "platform/win/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "viewer/browser/worker/tree_worker.h"

struct AppContext;
struct GfxDevice;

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

struct BrowserWindow {
  HWND frameWnd = nullptr;  // top-level frame, class "PellavoBrowser"; null while closed
  HWND viewWnd = nullptr;   // tile view, class "PellavoBrowserView"
  HBRUSH stripBrush = nullptr;  // the top strip's brush, made on first use
  bool treeVisible = false;  // the folder tree pane is shown
  int treeWidthDip = 240;    // the tree pane's width, 120..800 DIP
  bool splitterDragging = false;
  BrowserTreeWorker treeWorker;    // started with the tree, stopped at close
  std::uint64_t requestSerial = 0;  // counter of worker request tokens
  int dpi = 96;                     // the frame's DPI
  // The tile view's own device; its deleter comes with it, so the record needs no complete type.
  std::unique_ptr<GfxDevice, void (*)(GfxDevice*)> gfx{nullptr, nullptr};
  bool followPosted = false;  // the main window announced a newly shown image; timer 140 runs
  bool showPending = false;   // a show-request is in flight; timer 141 runs
  int lastShowIndex = -1;
  float scrollY = 0;
  int thumbSizeDip = 128;  // one of 96, 128, 160, 192, 224, 256
  // The selected file's index in the viewer's list (item index in the playlist view), -1 none.
  int selectedIndex = -1;
  int hoverTile = -1;
  bool thumbDragging = false;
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
  int dragItem = -1, dropSlot = -1;
  std::uint64_t cleanToken = 0;
  std::uint32_t gfxGeneration = 0;
  std::wstring slowSkipLogged;  // the slow folder the star filter last skipped

  // Creates and shows the window; closes it (the frame's WM_DESTROY); applies a name filter
  // ("*N": rated N and up).
  static void Open(AppContext& ctx);
  static void Close(AppContext& ctx);
  static void SetFilter(AppContext& ctx, const std::wstring& text);
  // Sets the frame title from the selection and the list's count.
  static void UpdateTitle(AppContext& ctx);
  // Rebuilds the browser's tiles after the viewer's file list changed.
  static void OnListChanged(AppContext& ctx);
  // Drops the cached thumbnails (they are colour-managed for the display).
  static void ClearThumbnailCache(AppContext& ctx);
  static void ComputeTileLayout(TileLayout& out, AppContext& ctx);
  // Re-requests the thumbnails and probes of the visible tiles.
  static void RequestVisibleProbes(AppContext& ctx, const TileLayout& layout);
  static void EnsureFocusVisible(AppContext& ctx, const TileLayout& layout);
  // Tile positions: the visible folder tiles first, then the files (or the playlist's items).
  static int TileCount(AppContext& ctx);
  static int FileIndexOfTile(AppContext& ctx, int position);
  static int TileOfFileIndex(AppContext& ctx, int index);
  static const FolderTile* FolderTileAt(AppContext& ctx, int position);
  static int TileOfFolderTile(AppContext& ctx, int index);
  // The position under a point of the view, -1 in a gap or past the tiles.
  static int TileAtPoint(AppContext& ctx, const TileLayout& layout, int x, int y);
  static void VisibleTileRange(AppContext& ctx, const TileLayout& layout, int& first, int& last);
  // The thumbnail size step nearest thumbSizeDip (0..5), and a step up or down keeping the
  // top row's first tile at the top.
  static int ThumbStep(AppContext& ctx);
  static void StepThumbSize(AppContext& ctx, int delta);
  static void RebuildFolderTiles(AppContext& ctx);
  static void InsertUpTile(AppContext& ctx);
  static void RebuildFolderFilter(AppContext& ctx);
  static void RebuildFileFilter(AppContext& ctx);
  // History: a location the viewer reached is recorded once, pending targets never.
  static void PushHistory(AppContext& ctx);
  static void Navigate(AppContext& ctx, const std::wstring& target);
  static void EnterArchiveDir(AppContext& ctx, const std::wstring& dir);
  static void ValidateArchiveDir(AppContext& ctx);
  static void GoBack(AppContext& ctx);
  static void GoForward(AppContext& ctx);
  static void GoUp(AppContext& ctx);
  static void RefreshAll(AppContext& ctx);
  static void UpdateNavButtons(AppContext& ctx);
  static void LeavePlaylistView(AppContext& ctx, const char* reason);
  static std::wstring CurrentLocation(AppContext& ctx);
  static void FocusTile(AppContext& ctx, int position);
  static void EnterFolderTile(AppContext& ctx, int index);
  // Reloads the playlist view's items when that view is shown.
  static void RefreshPlaylistView(AppContext& ctx);
  static void EnterPlaylistView(AppContext& ctx, const std::wstring& name);
  // The tree pane, the address bar and the tree worker.
  static void CreateTree(AppContext& ctx);
  static void DestroyTree(AppContext& ctx);
  static void LayoutChildren(AppContext& ctx);
  // Lists the tree's caret folder anew and syncs the tree back to its selection (F5).
  static void RefreshTree(AppContext& ctx);
  static void ApplyDpiMetrics(AppContext& ctx);
  static void ToggleTree(AppContext& ctx);
  static void SyncTreeToPath(AppContext& ctx, const std::wstring& path);
  static std::wstring CurrentFolder(AppContext& ctx);
  static void SetAddressText(AppContext& ctx, const std::wstring& text);
  static void OnCommand(AppContext& ctx, int id);
  static void OnWorkerResults(AppContext& ctx);
  static void OnKeyDown(AppContext& ctx, int vk);
  static void WriteStateDump(AppContext& ctx);
  static void FollowCurrentImage(AppContext& ctx);
  static void ResendShowRequest(AppContext& ctx);
  static void TreeNavThrottle(AppContext& ctx);
  static void RefreshQueuedTreeFolders(AppContext& ctx);
  static void OnPendingTimeout(AppContext& ctx);
  // The tree pane's width in pixels.
  int TreePaneWidth() const;
  // Where the tile view begins: right of the tree pane and its splitter, 0 without the pane.
  int ViewLeft() const;
};

// The shell's small folder icon, looked up once per process; -1 when there is none.
int FolderIconIndex();

// The frame's and the tile view's window procedures.
LRESULT BrowserFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT BrowserViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A copy of the text with every '&' doubled, so a menu shows the name literally.
std::wstring EscapeAmpersands(const std::wstring& text);
