// The pane's lines of the frame's state dumps, read from the pane's record, its views and its
// windows as they are at the moment of the dump.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/list_view.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/dump_file.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;

namespace explorer {
namespace {

// Line feeds inside a text would break the dump's lines.
std::string U(const std::wstring& text) {
  std::string out;
  // The conversion to UTF-8 comes first, so the loop can test single bytes: in UTF-8 the values of
  // line feed and carriage return do not occur inside a multi-byte character. Empty text skips the
  // conversion and gives an empty value after the key's equals sign.
  for (const char c : text.empty() ? std::string() : plat::WideToUtf8(text)) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Converts a float colour to the 8-bit form the samples print; alpha is dropped. Channels at or
// below 0 become 0 and those at or above 1 become 255. The added half rounds to the nearest step:
// 0.5 gives 127.5 + 0.5 = 128.
COLORREF ToColorRef(const plat::gfx::ColorF& c) {
  const auto byte = [](float v) { return static_cast<BYTE>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
  return RGB(byte(c.r), byte(c.g), byte(c.b));
}

// Names the part of the program that holds the keyboard focus. The tests run in order and the
// first match wins, so a rename edit inside the grid counts as "grid".
const char* FocusName(const PaneState& pane, AppContext& ctx) {
  HWND focus = GetFocus();
  // GetFocus answers null when the focus belongs to a window of another thread or program.
  if (!focus) return "other";
  // A null window is ruled out first, so a view that has not been made can't match. Descendants
  // count too, because a control's inner edit may hold the focus itself.
  const auto within = [focus](HWND w) { return w && (focus == w || IsChild(w, focus)); };
  if (within(pane.gridWindow)) return "grid";
  if (within(pane.treeWindow)) return "tree";
  if (within(pane.detailWindow)) return "detail";
  if (within(pane.searchEdit)) return "search";
  if (within(pane.pathEdit)) return "path";
  // An exact comparison: with the descendant test, any other child of the frame would be reported
  // as "frame" before the viewer is looked at.
  if (focus == pane.frameWindow) return "frame";
  if (within(explorer::host::ViewerWindow(ctx))) return "viewer";
  return "other";
}

// A null item, as when nothing is selected or highlighted for a drop, gives an empty path.
std::wstring TreeItemPath(const ExpFolderTree& tree, HTREEITEM item) {
  return item ? ExpFolderTree::KeyPath(tree.NodeOf(item)) : std::wstring();
}

// The screen rectangle of the text part of the tree's caret item; empty without one.
RECT TreeCaretTextRect(const ExpFolderTree& tree) {
  RECT r{0, 0, 0, 0};
  if (!tree.window) return r;
  auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!caret) return r;
  RECT item{};
  static_assert(sizeof(HTREEITEM) <= sizeof(RECT));
  // TVM_GETITEMRECT reads the item's handle from the start of the rectangle it then fills. Copying
  // the bytes avoids writing a handle through a RECT pointer, and the assertion above makes sure
  // that it fits.
  std::memcpy(&item, &caret, sizeof caret);
  // TRUE asks for the text part rather than the whole row. The message fails when the item is not
  // visible, for instance under a collapsed parent, and the empty rectangle is returned.
  if (!SendMessageW(tree.window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&item))) return r;
  POINT a{item.left, item.top}, b{item.right, item.bottom};
  // The control answers in its own client coordinates; both corners are converted so that the
  // result can be compared with the window rectangles in the dump.
  ClientToScreen(tree.window, &a);
  ClientToScreen(tree.window, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Writes one line with a screen point and the colour expected there. A COLORREF keeps red in its
// low byte, so the six digits run blue, green, red: RGB(255, 128, 0) is printed as 0080FF.
void Sample(FILE* f, const char* name, POINT at, COLORREF c) {
  std::fprintf(f, "sample.%s=%ld,%ld,%02X%02X%02X\n", name, static_cast<long>(at.x), static_cast<long>(at.y),
               (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Called once the pane's windows have been created. Counts, handles and rectangles are written
// even for a hidden pane; the colour samples at the end need a visible one.
void WriteViewGroup(FILE* f, AppContext& ctx, PaneState& pane) {
  ExpGridView& grid = Grid();
  ExpFolderTree& tree = *pane.tree;
  int visibleCells = 0;
  {
    GridLayout layout;
    grid.ComputeLayout(layout);
    // The range includes both ends, so 0 to -1 is empty and the loop does not run when there is no
    // grid window. Cells for which IndexOfCell gives a negative index are left out of the count.
    int first = 0, last = -1;
    if (grid.window) grid.VisibleRange(layout, first, last);
    for (int c = first; c <= last; ++c)
      if (grid.IndexOfCell(c) >= 0) ++visibleCells;
  }
  // The cell size is a float and is rounded to the nearest whole number: 159.6 becomes 160, where
  // a plain cast would give 159.
  std::fprintf(f, "list.thumbsConverted=%d\nlist.thumbsReadyVisible=%u\nlist.visibleCells=%d\nlist.cellDip=%d\n"
               "list.gridFolders=%zu\n",
               grid.thumbUploads, grid.CountVisibleReady(), visibleCells, static_cast<int>(pane.gridCellDip + 0.5f),
               grid.tiles.size());
  std::fprintf(f, "list.infoLine=%d\n", grid.infoLine ? 1 : 0);
  std::fprintf(f, "list.cellStep=%d\n", CellStepIndex(grid.cellSize));
  const LONG_PTR detailStyle = pane.detailWindow ? GetWindowLongPtrW(pane.detailWindow, GWL_STYLE) : 0;
  std::fprintf(f, "list.sole=%d\nlist.scrollY=%.1f\nlist.thumbReq=%d\nlist.detailStyle=0x%08lX\n",
               SingleSelectedFileIndex(), static_cast<double>(grid.scrollY), grid.thumbRequests,
               static_cast<unsigned long>(detailStyle));
  const HTREEITEM caret =
      tree.window ? reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
  std::fprintf(f, "list.focus=%s\nlist.gridHwnd=%p\nlist.treeHwnd=%p\nlist.detailHwnd=%p\nlist.treeSel=%s\n",
               FocusName(pane, ctx), static_cast<void*>(pane.gridWindow), static_cast<void*>(pane.treeWindow),
               static_cast<void*>(pane.detailWindow), U(TreeItemPath(tree, caret)).c_str());
  std::fprintf(f, "list.gridRect=%s\nlist.treeRect=%s\nlist.previewRect=%s\nlist.detailRect=%s\n",
               DumpRectText(DumpWindowRect(pane.gridWindow)).c_str(), DumpRectText(DumpWindowRect(pane.treeWindow)).c_str(),
               DumpRectText(DumpWindowRect(pane.previewWindow)).c_str(), DumpRectText(DumpWindowRect(pane.detailWindow)).c_str());
  // The number in each key is the position among the visible cells, not an index into the file
  // list. The rectangles are relative to the grid and are moved to screen coordinates before they
  // are written.
  const std::vector<RECT> cells = grid.VisibleCellRects();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    POINT a{cells[i].left, cells[i].top}, b{cells[i].right, cells[i].bottom};
    ClientToScreen(grid.window, &a);
    ClientToScreen(grid.window, &b);
    std::fprintf(f, "list.cell.%zu=%s\n", i, DumpRectText(RECT{a.x, a.y, b.x, b.y}).c_str());
  }
  if (!pane.visible) return;
  if (pane.viewMode == 0 && grid.window && IsWindowVisible(grid.window)) {
    const RECT r = DumpWindowRect(grid.window);
    // A palette set on the grid wins; without one, the grid's dark flag picks between the two
    // built-in palettes.
    const GridPalette& palette = grid.palette ? *grid.palette : (grid.dark ? kGridPaletteDark : kGridPaletteLight);
    // The colour comes from the palette, not from the screen. The point lies slightly inside the
    // window's top left corner.
    Sample(f, "grid", POINT{r.left + 3, r.top + 2}, ToColorRef(palette.colors[0]));
  }
  if (tree.window && IsWindowVisible(tree.window)) {
    const RECT r = DumpWindowRect(tree.window);
    // The tree answers -1 when no background colour of its own was set. It then paints with the
    // system's window colour, which is reported in its place.
    const auto back = static_cast<COLORREF>(SendMessageW(tree.window, TVM_GETBKCOLOR, 0, 0));
    Sample(f, "tree", POINT{r.right - 40, r.top + 6},
           back == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_WINDOW) : back);
  }
  if (pane.previewWindow && IsWindowVisible(pane.previewWindow)) {
    const RECT r = DumpWindowRect(pane.previewWindow);
    Sample(f, "preview", POINT{r.left + 2, r.top + 2}, ToColorRef(Preview().background));
  }
}

// The dump is written in the groups below, in the order its readers expect the keys.
void DumpLocationAndView(FILE* f, const PaneState& pane, const ExpFolderTree& tree, bool created) {
  // 2: the content rectangle and the tree's icons.
  std::fprintf(f, "list.content=%s\nlist.treeRootIcon=%d\nlist.treeMissingIcons=%d\n", DumpRectText(pane.area).c_str(),
               created ? tree.rootIcon : -2, created ? tree.missingIcons : 0);
  // 3: the location and its history.
  const int histCount = static_cast<int>(pane.history.size());
  // Back needs an entry before the current position and forward one after it. With three entries
  // and position 2, canBack is 1 and canForward is 0. The count was made an int so that a negative
  // position would compare correctly.
  std::fprintf(f, "list.loc=%s\nlist.arc=%s\nlist.histPos=%d\nlist.histCount=%d\nlist.canBack=%d\nlist.canForward=%d\n"
               "list.canUp=%d\n",
               U(pane.loc).c_str(), U(pane.arc).c_str(), pane.histPos, histCount, pane.histPos > 0 ? 1 : 0,
               pane.histPos + 1 < histCount ? 1 : 0, CanGoUp() ? 1 : 0);
  // 4: the view settings.
  std::fprintf(f, "list.viewMode=%d\nlist.tree=%d\nlist.preview=%d\nlist.treeDip=%d\nlist.previewDip=%d\nlist.loading=%d\n",
               pane.viewMode, pane.treePane ? 1 : 0, pane.previewPane ? 1 : 0, pane.treeDip, pane.previewDip,
               pane.loading ? 1 : 0);
}

void DumpRowsAndSelection(FILE* f, AppContext& ctx, PaneState& pane, std::size_t files, bool created) {
  // 5: the rows.
  const int rows = created && !pane.model.suppressed ? pane.model.RowCount() : 0;
  // "files" counts the viewer's list and "count" the pane's rows. They can differ: the rows are
  // reported as 0 while the model is suppressed or before the windows exist, even when the list
  // already has files.
  std::fprintf(f, "list.files=%zu\nlist.count=%d\nlist.folderTiles=%d\nlist.archiveTiles=%d\nlist.tiles=%zu\nlist.filter=%s\n",
               files, rows, pane.folderTiles, pane.archiveTiles, pane.tiles.size(), U(pane.model.filterText).c_str());
  // 6: the selection and what the viewer and the preview show of it.
  const ExpPreview& preview = Preview();
  // The anchor is asked of the view shown, so it is -1 until the views exist. navIndex is the
  // viewer's own position and is reported regardless of them.
  std::fprintf(f,
               "list.sel=%d\nlist.anchor=%d\nlist.navIndex=%d\nlist.wantShow=%d\nlist.throttle=%d\nlist.previewIdx=%d\n"
               "list.previewHas=%d\nlist.previewFull=%d\n",
               SelectedFileCount(), created ? FocusedEntry(pane.viewMode) : -1, explorer::host::CurrentIndex(ctx),
               pane.wantShow, pane.throttle ? 1 : 0, pane.previewIdx, preview.image.IsValid() ? 1 : 0,
               preview.full ? 1 : 0);
}

void DumpListings(FILE* f, PaneState& pane, filelist::FileList& list, std::size_t files) {
  // 7, 8: the remembered lists and the probe.
  std::fprintf(f, "list.recent=%zu\nlist.fav=%zu\nlist.dark=%d\n", pane.recentDirs.size(), pane.favDirs.size(),
               pane.dark ? 1 : 0);
  std::fprintf(f, "list.pending=%s\nlist.probeToken=%llu\nlist.deferredStart=%s\n", U(pane.pending.text).c_str(),
               static_cast<unsigned long long>(pane.probeToken), U(pane.deferredStart).c_str());
  // 9: the shell listing.
  bool ownShellList = false;
  {
    // Both fields are read under one lock so that they describe the same listing. The block ends
    // the lock before anything more is written to the file.
    std::lock_guard<std::mutex> lock(list.Mutex());
    ownShellList = list.isExplicit && list.explicitKind == filelist::ExplicitKind::ShellFolder;
  }
  const bool shellLoc = IsShellLocation(pane.loc);
  // The display name is looked up just for a shell location. The converted strings are temporaries
  // that live until the end of this statement, so their c_str pointers stay valid during the call.
  std::fprintf(f, "list.shellLoc=%d\nlist.shellName=%s\nlist.shellToken=%llu\nlist.shellPartial=%d\nlist.shellOurs=%d\n"
               "list.shellCloud=%d\n",
               shellLoc ? 1 : 0, shellLoc ? U(LocationDisplayName(pane.loc)).c_str() : "",
               static_cast<unsigned long long>(pane.shellToken), pane.shellPartial ? 1 : 0, ownShellList ? 1 : 0,
               pane.shellCloud);
  // 10: the first entries of the viewer's list.
  std::string paths;
  // At most three paths are written: a list of two files gives path.0 and path.1, an empty list
  // none.
  for (std::size_t i = 0; i < files && i < 3; ++i)
    paths += "list.path." + std::to_string(i) + "=" + U(list.PathAt(i)) + "\n";
  // Written with fputs because a path may contain a percent sign, which fprintf would take for a
  // format.
  std::fputs(paths.c_str(), f);
}

void DumpTilesAndFileOp(FILE* f, PaneState& pane, bool created) {
  // 11: the up item and the focused tile.
  ExpGridView& grid = Grid();
  // -2 marks that the views do not exist yet, as with treeRootIcon.
  const int tileFocus = created ? grid.focusedTile : -2;
  // The focused tile is an index into the pane's tiles and is checked against both ends, so a
  // negative or outdated value gives an empty path instead of reading outside the vector.
  const std::wstring tilePath =
      tileFocus >= 0 && tileFocus < static_cast<int>(pane.tiles.size()) ? pane.tiles[tileFocus].path : std::wstring();
  std::fprintf(f, "list.parentTile=%d\nlist.upLoc=%s\nlist.tileFocus=%d\nlist.tileFocusPath=%s\n",
               created && grid.hasUpTile ? 1 : 0, U(ParentLocation()).c_str(), tileFocus, U(tilePath).c_str());
  // 12: drag and drop and the file operation.
  std::fprintf(f, "list.com=%s\nlist.ole=%d\nlist.dropMode=%d\nlist.dragging=%d\nlist.fileOpBusy=%d\nlist.dragPoll=%d\n"
               "list.pendingDrop=%d\nlist.pendingSelPaths=%zu\nlist.closeDeferredPoll=%d\n",
               FileOpApartmentName(), FileOpOleReady() ? 1 : 0, pane.dropMode, pane.dragging ? 1 : 0,
               pane.fileOpBusy ? 1 : 0, pane.dragOutPaths.empty() ? 0 : 1, pane.pendingDrop ? 1 : 0,
               pane.pendingSelPaths.size(), pane.closeDeferredPoll ? 1 : 0);
  // 13: the file operation's outcome and the rename.
  const bool renameEdit =
      created && (grid.renameEdit != nullptr ||
                  (pane.detailWindow && SendMessageW(pane.detailWindow, LVM_GETEDITCONTROL, 0, 0) != 0));
  // renameEdit covers both views: the grid's own edit window, or the edit control the details list
  // reports while a label is being edited.
  std::fprintf(f, "list.fileOpLast=%s\nlist.renameEdit=%d\nlist.undoNotice=%d\nlist.workerStarted=%d\nlist.fileOpRetry=%zu\n"
               "list.fileOpTag=%d\n",
               pane.fileOpLast.c_str(), renameEdit ? 1 : 0, UndoNoticeStillArmed() ? 1 : 0,
               pane.browserWorkerStarted ? 1 : 0, pane.fileOpRetry.size(), static_cast<int>(pane.fileOpContext.tag));
}

void DumpNoticeAndTree(FILE* f, AppContext& ctx, PaneState& pane, ExpFolderTree& tree, bool created) {
  // 14: the viewer's notice.
  bool noticeActive = false;
  const std::wstring notice = host::ViewerNotice(ctx, &noticeActive);
  // A statement of its own, after the call that sets noticeActive: inside one argument list the
  // flag could be read before it was set.
  std::fprintf(f, "notify.text=%s\nnotify.active=%d\n", U(notice).c_str(), noticeActive ? 1 : 0);
  // 15: the tree beside the image.
  const int nav = explorer::host::CurrentIndex(ctx);
  // The viewer's current file counts as in view when the model has a row for it, which does not
  // mean that it is scrolled into sight.
  const bool navInView = created && nav >= 0 && pane.model.IndexToRow(nav) >= 0;
  // imageTreeShown is the pane's flag, while treeShownNow asks the window itself; a difference
  // between them shows that flag and window have come apart.
  std::fprintf(f, "list.treeInImage=%d\nlist.imageTreeShown=%d\nlist.treeShownNow=%d\nlist.navInView=%d\nlist.treeReveal=%s\n",
               pane.treeInImage ? 1 : 0, pane.imageTreeShown ? 1 : 0,
               created && tree.window && IsWindowVisible(tree.window) ? 1 : 0, navInView ? 1 : 0,
               U(tree.revealPath).c_str());
  // 16-18: the folder tree.
  std::wstring editPath;
  const bool treeEdit = created && tree.LabelEditActive(&editPath);
  const HTREEITEM hilite = created && tree.window ? reinterpret_cast<HTREEITEM>(
                                                        SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0))
                                                  : nullptr;
  std::fprintf(f, "list.treeEdit=%d\nlist.treeDropHilite=%s\nlist.treeOp=%s\nlist.treeSelRect=%s\n", treeEdit ? 1 : 0,
               U(TreeItemPath(tree, hilite)).c_str(), pane.treeOp.c_str(),
               DumpRectText(created ? TreeCaretTextRect(tree) : RECT{0, 0, 0, 0}).c_str());
  std::fprintf(f, "list.treeExpanded=%s\n", created ? U(tree.ExpandedPathsText()).c_str() : "");
  int archiveLoads = 0;
  // Each pending load names its tree item in the second member. Items that no longer lead to a
  // node are skipped, and of the others the archive nodes are counted.
  for (const auto& load : tree.pendingLoads)
    if (const TreeNode* node = tree.NodeOf(load.second); node && node->archive) ++archiveLoads;
  std::fprintf(f, "list.treeRows=%s\nlist.treeArcInflight=%d\n", created ? U(tree.VisibleRowsText()).c_str() : "",
               archiveLoads);
}

}  // namespace

// Call it on the thread that owns the pane's windows: GetFocus sees just the calling thread's
// focus, and the views' records are read without a lock.
void DumpPaneState(AppContext& ctx, FILE* f) {
  if (!f) return;
  PaneState& pane = Pane();
  // 1: whether the pane exists at all.
  std::fprintf(f, "list.inited=%d\nlist.created=%d\nlist.visible=%d\n", pane.inited ? 1 : 0, pane.created ? 1 : 0,
               pane.visible ? 1 : 0);
  // This must come before the tree is dereferenced below; an uninitialised pane writes its three
  // flags and nothing else.
  if (!pane.inited) return;
  ExpFolderTree& tree = *pane.tree;
  const bool created = pane.created;
  DumpLocationAndView(f, pane, tree, created);
  // The list is counted once: the rows and the first paths report the same listing.
  filelist::FileList& list = host::ViewerFileList(ctx);
  const std::size_t files = list.Count();
  DumpRowsAndSelection(f, ctx, pane, files, created);
  DumpListings(f, pane, list, files);
  DumpTilesAndFileOp(f, pane, created);
  DumpNoticeAndTree(f, ctx, pane, tree, created);
  // 19: the views and their windows.
  if (created) WriteViewGroup(f, ctx, pane);
}

}  // namespace explorer
