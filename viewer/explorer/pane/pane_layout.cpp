/*
 * Builds the pane's child windows, places and themes them, and keeps one selection across its
 * views. EnsureChildren runs once, as soon as the frame window and the engine exist; visibility,
 * area, DPI and view mode set before then are only stored in the shared PaneState and applied at
 * its end. Later changes go through SetViewMode, SetPaneDpi, ApplyPaneTheme and LayoutPane, which
 * puts the rectangles of ComputePaneLayout into effect. The views report back through callbacks
 * wired here, which reach the application through Pane().ctx. RestoreSelection decides which entry
 * is selected after the list or the filter has changed.
 */
#include "viewer/explorer/pane/pane_layout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/text/case_map.h"
#include "platform/window/dialog.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/details/details_wire.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/list_menu.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_rename.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

// Scales a length given at 96 DPI to the pane's DPI, rounded to nearest: Px(6) is 6 at 96 DPI and
// 9 at 144.
int Px(int dip) { return MulDiv(dip, Pane().dpi, 96); }

void ShowChild(HWND window, int command) {
  if (window) ShowWindow(window, command);
}

void HidePathEdit() {
  HWND edit = Pane().pathEdit;
  if (edit && IsWindowVisible(edit)) ShowWindow(edit, SW_HIDE);
}

// The list control's view bits: the details control shows a report, or a plain list in mode 2.
constexpr LONG_PTR kListViewTypeMask = 0x0003, kListViewReport = 0x0001, kListViewList = 0x0003;

// The style last applied is remembered in detailListStyle, so a call that changes nothing costs no
// repaint. Without a details window nothing is remembered either, which lets the call in
// EnsureChildren apply a mode chosen earlier.
void ApplyDetailStyle() {
  PaneState& pane = Pane();
  const bool list = pane.viewMode == 2;
  if (!pane.detailWindow || list == pane.detailListStyle) return;
  pane.detailListStyle = list;
  const LONG_PTR style = GetWindowLongPtrW(pane.detailWindow, GWL_STYLE);
  // The type bits are cleared before the new ones are set: list (3) contains the report bit (1),
  // so merely adding report to a list would leave it a list.
  SetWindowLongPtrW(pane.detailWindow, GWL_STYLE,
                    (style & ~kListViewTypeMask) | (list ? kListViewList : kListViewReport));
  InvalidateRect(pane.detailWindow, nullptr, TRUE);
}

// Modifier bits of a list key: 1 Ctrl, 2 Shift, 4 Alt.
unsigned KeyMods(bool ctrl, bool alt) {
  // Shift is read from the keyboard state because the callers pass only Ctrl and Alt. Ctrl+Shift
  // gives 1 + 2 = 3.
  return (ctrl ? 1u : 0u) | ((GetKeyState(VK_SHIFT) & 0x8000) ? 2u : 0u) | (alt ? 4u : 0u);
}

// The grid's file selection when it holds exactly one file, else -1.
int SingleGridSelection() {
  const ExpGridView& grid = Grid();
  return grid.selection.size() == 1 ? *grid.selection.begin() : -1;
}

// The grid's callbacks into the pane; each does nothing while the pane has no context.
void WireGrid() {
  ExpGridView& grid = Grid();
  // The grid has already changed its own cellSize when this runs; the pane copies it and stores it
  // as a whole number, which EnsureChildren reads back at the next creation.
  grid.onCellSizeChanged = [] {
    PaneState& pane = Pane();
    if (!pane.ctx) return;
    const float size = Grid().cellSize;
    pane.gridCellDip = size;
    WriteExplorerDword(L"GridCellSize", static_cast<int>(size));
    if (pane.frameWindow) RefreshFrameChrome();
    perf::Log("uimode", "list cellsize dip=%.0f step=%d why=%s", size, CellSizeStep(size), "wheel");
  };
  grid.onSelectionChanged = [] {
    if (AppContext* ctx = Pane().ctx) OnViewSelectionChanged(*ctx);
  };
  grid.onActivate = [](int index, const std::wstring& path) {
    PaneState& pane = Pane();
    if (!pane.ctx) return;
    // A selection of exactly one file wins over the index the grid passes; with none or several
    // selected, the passed index stands. wantShow must be set before ActivateSelection runs.
    const int single = SingleGridSelection();
    if (single >= 0) index = single;
    perf::Log("uimode", "list activate idx=%d %ls", index, GridFileName(path).c_str());
    pane.wantShow = index;
    ActivateSelection(*pane.ctx, "enter");
  };
  grid.onOpenTile = [](const std::wstring& path) {
    if (AppContext* ctx = Pane().ctx) Navigate(*ctx, path);
  };
  grid.onUpTile = [] {
    if (AppContext* ctx = Pane().ctx) GoUp(*ctx);
  };
  // The result tells the grid whether the pane took the key; without a context it is false.
  grid.onKey = [](unsigned key, bool ctrl, bool alt) {
    AppContext* ctx = Pane().ctx;
    return ctx && HandleListKey(*ctx, key, KeyMods(ctrl, alt), "grid");
  };
  grid.onBeginDrag = [] {
    if (AppContext* ctx = Pane().ctx) BeginDragOut(*ctx);
  };
  grid.onRename = [](int index, const std::wstring& oldPath, const std::wstring& newName) {
    QueueInlineRename(index, oldPath, newName);
  };
  // Alt counts as held for every system key, and Ctrl is read from the keyboard because this
  // callback does not carry it.
  grid.onSysKey = [](unsigned key) {
    AppContext* ctx = Pane().ctx;
    return ctx && HandleListKey(*ctx, key, KeyMods((GetKeyState(VK_CONTROL) & 0x8000) != 0, true), "grid-sys");
  };
  grid.onContextMenu = [](POINT screen) {
    if (AppContext* ctx = Pane().ctx) ShowListContextMenu(*ctx, PackScreenPoint(screen));
  };
}

// The tree's selection by the person navigates the pane; a shell location keeps its label.
// Outside the list state the navigation is the tree's beside the image.
void WireTree() {
  ExpFolderTree& tree = *Pane().tree;
  tree.onNavigate = [](const std::wstring& path, const std::wstring& label) {
    // The label is stored before the navigation starts, so the location can be shown by its name
    // from the first refresh on.
    if (IsShellLocation(path)) RememberDisplayName(path, label);
    AppContext* ctx = Pane().ctx;
    if (!ctx) return;
    const bool treeNav = !*explorer::host::Link(*ctx).framed || explorer::CurrentState(*ctx) == UiState::Image;
    Navigate(*ctx, path, {.treeNav = treeNav});
  };
  tree.onRename = [](const std::wstring& path, const std::wstring& newName, bool committed) {
    QueueTreeRename(path, newName, committed);
  };
}

void Move(HWND window, const RECT& r) {
  if (window) MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

// Returns the index, 0 to 5, of the nearest entry in kCellSizes. The strict comparison gives a tie
// to the lower index.
int CellSizeStep(float cellDip) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::fabs(cellDip - kCellSizes[i]) < std::fabs(cellDip - kCellSizes[best])) best = i;
  return best;
}

// Any stored number, even 0 or a huge one, ends as one of the sizes in kCellSizes, so a damaged
// setting cannot give an unusable cell. A tie goes to the earlier entry.
float SnapCellSize(DWORD stored) {
  const double v = static_cast<double>(stored);
  float choice = kCellSizes[0];
  for (float size : kCellSizes)
    if (std::fabs(v - size) < std::fabs(v - choice)) choice = size;
  return choice;
}

// Returns true once the children exist, and at once on later calls, so callers may ask each time.
// False means the frame window or the engine is not there yet; nothing has been made then and the
// call can be repeated.
bool EnsureChildren(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.created) return true;
  if (!pane.frameWindow || !explorer::host::EngineExists(ctx)) return false;
  const auto t0 = std::chrono::steady_clock::now();
  // The model gets its list before the grid is created, since the grid is handed a pointer to this
  // model.
  pane.model.list = &host::ViewerFileList(ctx);
  pane.ctx = &ctx;
  pane.uiFont = explorer::CreateUiFont(pane.dpi);

  ExpGridView& grid = Grid();
  grid.Create(pane.frameWindow, static_cast<unsigned>(pane.dpi), &pane.model, host::ViewerEngine(ctx));
  pane.gridWindow = grid.window;
  Preview().Create(pane.frameWindow, pane.dpi);
  pane.previewWindow = Preview().window;

  DWORD cell = 160, infoLine = 1;
  // A failed read puts the default back, whatever the call left in the variable.
  if (!explorer::ReadExplorerDword(L"GridCellSize", cell)) cell = 160;
  pane.gridCellDip = SnapCellSize(cell);
  grid.cellSize = pane.gridCellDip;
  grid.Repaint();
  // A missing setting counts as on; only a stored 0 turns the info line off.
  pane.gridInfoLine = !explorer::ReadExplorerDword(L"GridInfoLine", infoLine) || infoLine != 0;
  if (pane.gridInfoLine != grid.infoLine) {
    grid.infoLine = pane.gridInfoLine;
    grid.Repaint();
  }
  WireGrid();
  CreateDetailsView(ctx);

  // A tree window or path box that is already there is kept, not made a second time.
  if (!pane.treeWindow) {
    pane.tree->Create(pane.frameWindow, static_cast<unsigned>(pane.dpi));
    pane.treeWindow = pane.tree->window;
  }
  if (!pane.pathEdit) {
    // Made without WS_VISIBLE and with no size, so it stays unseen until something places and
    // shows it.
    pane.pathEdit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                    pane.frameWindow, nullptr, nullptr, nullptr);
    if (pane.pathEdit && pane.uiFont)
      SendMessageW(pane.pathEdit, WM_SETFONT, reinterpret_cast<WPARAM>(pane.uiFont), FALSE);
  }
  pane.searchEdit = explorer::ChromeSearchBox();
  WireTree();
  // Set before the calls below: UpdatePaneVisibility and LayoutPane return early while it is
  // false.
  pane.created = true;
  InstallControlKeys();
  ApplyPaneTheme();
  ApplyDetailStyle();
  grid.Show(false);
  ShowChild(pane.detailWindow, SW_HIDE);
  ShowChild(pane.treeWindow, SW_HIDE);
  ShowChild(pane.previewWindow, SW_HIDE);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  perf::Log("uimode", "list children created ms=%.1f view=%d tree=%d preview=%d", ms, pane.viewMode,
            pane.treePane ? 1 : 0, pane.previewPane ? 1 : 0);
  // The drop targets are armed from the message loop once the creation has finished.
  PostMessageW(pane.frameWindow, 0x8000 + 44, 21, 0);
  // Catches up when the pane was made visible before its children existed: LayoutPane had stored
  // the area then without moving anything.
  if (pane.visible) {
    UpdatePaneVisibility();
    LayoutPane(pane.area);
    if (!pane.treeRootsFilled) {
      FolderTree().LoadRoot();
      pane.treeRootsFilled = true;
    }
    // The list takes the focus only in the active frame, and only when the focus is nowhere or on
    // the frame itself, so a control in use keeps it.
    const HWND focus = GetFocus();
    if (GetActiveWindow() == pane.frameWindow && (!focus || focus == pane.frameWindow)) FocusList();
  }
  return true;
}

void UpdatePaneVisibility() {
  PaneState& pane = Pane();
  if (!pane.created) return;
  Grid().Show(pane.visible && pane.viewMode == 0);
  ShowChild(pane.detailWindow, pane.visible && pane.viewMode != 0 ? SW_SHOW : SW_HIDE);
  // With the pane hidden, the tree can still stand beside the image; imageTreeShown decides then
  // instead of treePane.
  ShowChild(pane.treeWindow, (pane.visible ? pane.treePane : pane.imageTreeShown) ? SW_SHOW : SW_HIDE);
  if (pane.visible && pane.previewPane) {
    // Shown without being activated, so the preview does not take the activation from the window
    // in use.
    ShowChild(pane.previewWindow, SW_SHOWNA);
  } else {
    ShowChild(pane.previewWindow, SW_HIDE);
    if (!pane.visible) HidePathEdit();
  }
}

// Only computes; LayoutPane moves the windows. At 96 DPI, a 1000 by 600 area with a 240 wide tree
// and a 200 high preview gives a tree of 240 by 394, a gap of 6, the preview from 400 to 600, and
// the list from x 246 to 1000. An empty area returns with nothing marked to move.
PaneLayout ComputePaneLayout(const RECT& r) {
  const PaneState& pane = Pane();
  PaneLayout out;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return out;
  const int gap = Px(6);
  const bool column = pane.visible ? (pane.treePane || pane.previewPane) : pane.imageTreeShown;
  // The column shrinks before the list does: at 96 DPI a width of 300 caps a 240 column at 180.
  // The gap comes out of the list's share, which leaves it 114.
  const int c = column ? std::min(std::max(0, w - Px(120)), Px(pane.treeDip)) : 0;
  // This height counts only when the tree is shown above; a preview alone fills the whole column.
  const int p = pane.previewPane ? std::min(std::max(0, h - Px(80)), Px(pane.previewDip)) : 0;
  int t = 0;
  if (pane.treePane) {
    t = std::max(0, h - (pane.previewPane ? gap : 0) - p);
    out.tree = RECT{r.left, r.top, r.left + c, r.top + t};
    out.moveTree = true;
  }
  if (pane.previewPane) {
    const LONG top = pane.treePane ? r.top + t + gap : r.top;
    out.preview = RECT{r.left, top, r.left + c, top + (pane.treePane ? p : h)};
    out.movePreview = true;
  }
  const LONG x = r.left + (column ? gap + c : 0);
  // In a very narrow area x can pass the right edge; the width then stops at 0 instead of turning
  // negative.
  out.list = RECT{x, r.top, x + std::max<LONG>(0, r.right - x), r.top + h};
  out.moveList = true;
  return out;
}

void LayoutPane(const RECT& content) {
  PaneState& pane = Pane();
  // Stored before the checks, so that EnsureChildren and SetViewMode can lay out again from it
  // later.
  pane.area = content;
  if (!pane.created || content.right <= content.left || content.bottom <= content.top) return;
  // The rename box lies where its cell was; a new layout moves the cell away from it.
  Grid().EndRename(0);
  const PaneLayout l = ComputePaneLayout(content);
  if (l.moveTree) Move(pane.treeWindow, l.tree);
  if (l.movePreview) Move(pane.previewWindow, l.preview);
  // Only the view in use is moved. The other one keeps an outdated place until SetViewMode
  // switches to it and lays out again.
  Move(pane.viewMode != 0 ? pane.detailWindow : pane.gridWindow, l.list);
  HidePathEdit();
}

void SetPaneDpi(int dpi) {
  PaneState& pane = Pane();
  // Kept even without children, because EnsureChildren creates them at this DPI.
  pane.dpi = dpi;
  if (!pane.created) return;
  // An open rename box ends with the size it was made for; the grid makes its fonts and text
  // formats again at the new size when it next uses them.
  ExpGridView& grid = Grid();
  grid.EndRename(0);
  grid.dpi = static_cast<unsigned>(dpi);
  // Deleted only after EndRename above, as the rename box was using this font.
  if (grid.renameFont) {
    DeleteObject(grid.renameFont);
    grid.renameFont = nullptr;
  }
  grid.nameFormatMade = grid.infoFormatMade = grid.tipFormatMade = false;
  grid.Repaint();
  Details().SetDpi(dpi);
  pane.tree->SetDpi(static_cast<unsigned>(dpi));
  Preview().dpi = dpi;
  Preview().Invalidate();
  // The edit control does not own its font, so the new one is handed over before the old one is
  // deleted. If creation fails, the old font stays in use.
  HFONT font = explorer::CreateUiFont(dpi);
  if (font) {
    if (pane.pathEdit) SendMessageW(pane.pathEdit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (pane.uiFont) DeleteObject(pane.uiFont);
    pane.uiFont = font;
  }
}

void ApplyPaneTheme() {
  PaneState& pane = Pane();
  ExpGridView& grid = Grid();
  grid.dark = pane.dark;
  grid.palette = pane.dark ? &kGridPaletteDark : &kGridPaletteLight;
  grid.Repaint();
  ApplyDetailsTheme();
  pane.tree->dark = pane.dark;
  if (pane.treeWindow) {
    SetWindowTheme(pane.treeWindow, pane.dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    // In the light theme, -1 returns the tree's background and text to the system colours; the
    // line colour has its own default value, 0xFF000000.
    SendMessageW(pane.treeWindow, TVM_SETBKCOLOR, 0,
                 pane.dark ? static_cast<LPARAM>(pane.palette.colors[explorer::kContent]) : -1);
    SendMessageW(pane.treeWindow, TVM_SETTEXTCOLOR, 0,
                 pane.dark ? static_cast<LPARAM>(pane.palette.colors[explorer::kText]) : -1);
    SendMessageW(
        pane.treeWindow, TVM_SETLINECOLOR, 0,
        pane.dark ? static_cast<LPARAM>(pane.palette.colors[explorer::kLine]) : static_cast<LPARAM>(0xFF000000));
    InvalidateRect(pane.treeWindow, nullptr, TRUE);
  }
  Preview().SetDark(pane.dark);
  if (pane.pathEdit) SetWindowTheme(pane.pathEdit, pane.dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  const COLORREF* colors = pane.palette.colors;
  // A palette entry of 0 means that no separate colour is given for the path box, so the general
  // field colour is used.
  const COLORREF field = colors[explorer::kPaneEdit] != 0 ? colors[explorer::kPaneEdit] : colors[explorer::kField];
  HBRUSH brush = CreateSolidBrush(field);
  // The previous brush is freed on each change of theme; otherwise every switch would leak a GDI
  // object.
  if (pane.editBrush) DeleteObject(pane.editBrush);
  pane.editBrush = brush;
}

void SetViewMode(AppContext& ctx, unsigned mode) {
  PaneState& pane = Pane();
  const int m = mode > 2 ? 2 : static_cast<int>(mode);
  // Before the children exist, even an unchanged mode goes on, so that it is stored and the chrome
  // refreshed.
  if (m == pane.viewMode && pane.created) return;
  // Read before viewMode changes, while the old view still answers for the focus; the entry is
  // then selected in the new view.
  const int focused = FocusedEntry(pane.viewMode);
  pane.viewMode = m;
  if (pane.created) {
    ApplyDetailStyle();
    UpdatePaneVisibility();
    LayoutPane(pane.area);
    if (focused >= 0) SelectFromViewer(focused);
    if (pane.visible) FocusList();
  }
  WriteExplorerDword(L"ViewMode", m);
  pane.ctx = &ctx;
  RefreshFrameChrome();
  perf::Log("uimode", "list viewmode=%d", m);
}

// Looks for the entry to select in a fixed order: the pending paths, the renamed file, the
// viewer's current entry, the list's anchor. When settle is set, the selection stays as it is and
// only the preview and chrome are refreshed.
void RestoreSelection(AppContext& ctx, bool force) {
  PaneState& pane = Pane();
  if (!pane.created || !pane.model.list) return;
  filelist::FileList& list = *pane.model.list;
  const bool wanted = force || !pane.pendingSelPaths.empty() || !pane.renameSelectPath.empty();
  // The skip after an up command serves one call, and only if that call is neither forced nor has
  // paths to select.
  bool settle = !wanted && pane.upSkipSelSync;
  if (settle) {
    pane.upSkipSelSync = false;
    perf::Log("uimode", "list sel-sync skipped (up — came-from tile keeps the focus) nav=%d",
              explorer::host::CurrentIndex(ctx));
  }
  int target = -1;
  if (!settle && !pane.pendingSelPaths.empty()) {
    // One pass over the list under one hold of its mutex: a paste of thousands of files is
    // found in the time of one listing, not one search of the list per file.
    std::vector<int> found;
    {
      std::lock_guard<std::mutex> lock(list.Mutex());
      for (const int i : filelist::FindPathIndices(list.paths, pane.pendingSelPaths))
        if (i >= 0) found.push_back(i);
    }
    perf::Log("uimode", "list sel-restore n=%zu of %zu", found.size(), pane.pendingSelPaths.size());
    // The paths are spent by this one try, found or not. SelectAfterListChange therefore makes its
    // direct call only when the list has finished enumerating.
    pane.pendingSelPaths.clear();
    if (found.size() >= 2) {
      SelectFileIndices(found);
      return;
    }
    if (found.size() == 1) target = found[0];
  }
  if (!settle && !pane.renameSelectPath.empty()) {
    // A file found from the pending paths goes first; the renamed path is cleared in both cases.
    if (target < 0) target = list.IndexOf(pane.renameSelectPath);
    pane.renameSelectPath.clear();
  }
  // Taken before the fallbacks fill target, so it still tells below that no particular file was
  // asked for.
  const bool fromViewer = target < 0;
  if (!settle && fromViewer) {
    target = explorer::host::CurrentIndex(ctx);
    if (target < 0) target = list.AnchorIndex();
    if (target < 0) settle = true;
  }
  // The viewer's index can lie beyond a list that has become shorter; such a target selects
  // nothing and falls through to the refresh.
  if (!settle && static_cast<size_t>(target) < list.Count()) {
    // A file asked for by path that is not the viewer's entry is selected, and the viewer is then
    // asked to follow the pane instead of the other way round.
    if (!fromViewer && target != explorer::host::CurrentIndex(ctx)) {
      SelectFromViewer(target);
      RequestViewerSync(ctx);
      return;
    }
    pane.wantShow = target;
    if (force || !fromViewer || SelectedFileCount() <= 0) {
      SelectFromViewer(target);
      return;
    }
    // Several files the list kept through its change (a paste's arrivals, the person's own
    // choice) stay selected: the viewer's entry takes the place of one file only. A list that
    // the folder watch lists again after a paste would otherwise lose the pasted selection.
    if (!IsFileSelected(target) && SelectedFileCount() < 2) {
      SelectFromViewer(target);
      return;
    }
  }
  UpdatePreviewPane(ctx);
  RefreshFrameChrome();
}

void ApplyNameFilter(AppContext& ctx, const wchar_t* text) {
  PaneState& pane = Pane();
  const std::wstring given = text ? text : L"";
  // The filter is kept in lower case, and a * or ? makes it a pattern: "IMG_*" is stored as
  // "img_*" with filterIsPattern set, "IMG" as plain "img". Null text clears the filter.
  pane.model.filterText = plat::SimpleLower(given);
  pane.model.filterIsPattern = given.find_first_of(L"*?") != std::wstring::npos;
  pane.model.Rebuild();
  UpdateUpItemAndTiles();
  // Selection changes caused by reloading the rows are muted; the outcome is handled once below.
  // If the filter left no file selected, RestoreSelection looks for one, otherwise the remaining
  // selection is reported.
  pane.selChangeMuted = true;
  ReloadViewRows();
  pane.selChangeMuted = false;
  if (SelectedFileCount() <= 0)
    RestoreSelection(ctx, false);
  else
    OnViewSelectionChanged(ctx);
  RefreshFrameChrome();
  perf::Log("uimode", "list filter '%ls' count=%d sel=%d", given.c_str(), pane.model.RowCount(), SelectedFileCount());
}

}  // namespace explorer
