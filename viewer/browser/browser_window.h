#pragma once
// The file-browser window beside the viewer, with a graphics device of its own.
#include "platform/win/types.h"

#include <string>
#include <unordered_map>

struct AppContext;

// The browser's tile grid for its current size.
struct TileLayout {
  int columns = 0;
  int rows = 0;
  int firstVisible = 0;
  int lastVisible = -1;
};

struct BrowserWindow {
  HWND hwnd = nullptr;
  // Selection state: whether the browser's selection is the entry the viewer shows.
  int selectedIndex = -1;
  bool showRequestPending = false;    // a WM_APP+11 show request is on its way
  std::wstring pendingSelectionPath;  // a selection waiting to be applied
  // Ratings read for the tiles, by path; an entry goes after every rating written to its path.
  std::unordered_map<std::wstring, int> ratingCache;
  // Creates or shows the window; closes it; applies a name filter ("*N": rated N and up).
  static void Open(AppContext& ctx);
  static void Close(AppContext& ctx);
  static void SetFilter(AppContext& ctx, const std::wstring& text);
  // Rebuilds the browser's tiles after the viewer's file list changed.
  static void OnListChanged(AppContext& ctx);
  bool playlistView = false;  // the browser shows a playlist instead of the file list
  // Drops the cached thumbnails (they are colour-managed for the display).
  static void ClearThumbnailCache(AppContext& ctx);
  static void ComputeTileLayout(TileLayout& out, AppContext& ctx);
  // Re-requests the thumbnails and probes of the visible tiles.
  static void RequestVisibleProbes(AppContext& ctx, const TileLayout& layout);
  // The tile layout for the window's size, and the size probes of the visible tiles.
  static void ComputeTileLayout(AppContext& ctx);
  static void RequestVisibleProbes(AppContext& ctx);
  // Reloads the playlist view's items when that view is shown.
  static void RefreshPlaylistView(AppContext& ctx);
  bool treeVisible = false;  // the folder tree pane is shown
  int dpi = 96;              // the window's DPI
  // The tree pane's width in pixels.
  int TreePaneWidth() const;
  // Where the tile view begins: right of the tree pane and its splitter, 0 without the pane.
  int ViewLeft() const;
};

// A copy of the text with every '&' doubled, so a menu shows the name literally.
std::wstring EscapeAmpersands(const std::wstring& text);
