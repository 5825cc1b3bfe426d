// The details view's control and items: its creation and teardown, its columns, theme and
// image list, the item count of the up item, tiles and rows, and the selection it puts back by
// path after a reload.
#include "viewer/explorer/details/details_view.h"

#include "core/base/perf_log.h"
#include "platform/window/common_controls.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/explorer/frame/explorer_parts.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace explorer {
namespace {

// Windows finds a subclass by procedure and id together, so Create and Destroy must pass the same
// pair.
constexpr UINT_PTR kDetailsSubclassId = 1;

// Widths are in units of 1/96 inch, turned into pixels by DetailsPx; sortType is the number handed
// to onSortColumn.
struct ColumnSpec {
  const char* titleKey;
  int widthDip;
  bool right;
  int sortType;  // -1: a click does nothing
};
// The position here is the subitem number, so the order must match the cases in FillDisplayInfo.
constexpr ColumnSpec kColumns[5] = {{"Explorer.ColName", 240, false, 0},
                                    {"Explorer.ColType", 60, false, 3},
                                    {"Explorer.ColDims", 110, false, -1},
                                    {"Explorer.ColSize", 90, true, 2},
                                    {"Explorer.ColModified", 130, false, 1}};

// Below this many recorded paths each is looked up alone; more build one map of the list.
constexpr size_t kPathLookupsAlone = 4;

}  // namespace

ExpDetailsView& Details() { return Parts().details; }

// Adding a half rounds to the nearest pixel: 110 at 120 dpi is 137.5 and gives 138, and 16 at 144
// dpi gives 24.
int DetailsPx(unsigned dpi, int dip) { return static_cast<int>(static_cast<double>(dpi) * dip / 96.0 + 0.5); }

int DetailsColumnSortType(int column) { return column >= 0 && column < 5 ? kColumns[column].sortType : -1; }

// A second call while the window exists changes nothing and ignores its arguments. The model and
// the engine are only borrowed: Destroy forgets the pointers without deleting them.
bool ExpDetailsView::Create(HWND parent, unsigned atDpi, ListModel* rows, engine::Engine* eng) {
  if (window) return true;
  parentWindow = parent;
  dpi = atDpi;
  model = rows;
  engine = eng;
  // With LVS_OWNERDATA the control knows the item count and states but no texts, which it asks for
  // through FillDisplayInfo. LVS_SHAREIMAGELISTS leaves the image list for this class to destroy.
  // The window starts hidden and without size, so the owner has to place and show it.
  const DWORD style = WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_OWNERDATA |
                      LVS_SHAREIMAGELISTS;
  window = CreateWindowExW(0, L"SysListView32", L"", style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
  if (!window) {
    perf::Log("explorer", "detail create failed");
    return false;
  }
  SetWindowTheme(window, L"Explorer", nullptr);
  const DWORD ex = LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP;
  SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  // The subclass keeps the address of this object, so the view must not move or go away before
  // Destroy has run.
  SetWindowSubclass(window, &ExpDetailsView::SubclassProc, kDetailsSubclassId, reinterpret_cast<DWORD_PTR>(this));
  ApplyTheme();
  RebuildImageList();
  InsertColumns();
  perf::Log("explorer", "detail create dpi=%u", dpi);
  return true;
}

// The subclass comes off before the window goes, so no closing message reaches the view, and the
// image list is destroyed only after the window that used it. The tiles and the up item are kept.
void ExpDetailsView::Destroy() {
  modifiedCache.clear();
  if (window) {
    RemoveWindowSubclass(window, &ExpDetailsView::SubclassProc, kDetailsSubclassId);
    // A parent takes its children down with it, so the handle may already be dead.
    if (IsWindow(window)) DestroyWindow(window);
    window = nullptr;
  }
  if (editBrush) DeleteObject(editBrush);
  editBrush = nullptr;
  renamePath.clear();
  if (imageList) ImageList_Destroy(imageList);
  imageList = nullptr;
  badgeIndices.clear();
  folderIconIndex = -1;
  selectedPaths.clear();
  focusedPath.clear();
  slowFolderState = -1;
  slowFolder.clear();
  parentWindow = nullptr;
  model = nullptr;
  engine = nullptr;
}

// Every column goes back to its default width at the new scale, so widths the user dragged are
// lost. Without a window only the number is stored.
void ExpDetailsView::SetDpi(int newDpi) {
  dpi = static_cast<unsigned>(newDpi);
  if (!window) return;
  for (int c = 0; c < 5; ++c)
    SendMessageW(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c),
                 MAKELPARAM(static_cast<WORD>(DetailsPx(dpi, kColumns[c].widthDip)), 0));
  RebuildImageList();
  InvalidateRect(window, nullptr, TRUE);
}

void ExpDetailsView::InsertColumns() {
  if (!window) return;
  // Removes column 0 until none is left, so the method can be run again to renew the titles
  // without doubling the columns.
  while (SendMessageW(window, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (int c = 0; c < 5; ++c) {
    // Held in a string of its own because LVCOLUMNW wants a writable pointer; the control copies
    // the text when the column is inserted.
    std::wstring title = Lang(kColumns[c].titleKey);
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = kColumns[c].right ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = DetailsPx(dpi, kColumns[c].widthDip);
    col.pszText = title.data();
    col.iSubItem = c;
    SendMessageW(window, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
}

void ExpDetailsView::ApplyTheme() {
  // The brush carries the old background colour, so it goes even when there is no window; the next
  // edit box gets a new one.
  if (editBrush) DeleteObject(editBrush);
  editBrush = nullptr;
  if (!window) return;
  SetWindowTheme(window, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  SendMessageW(window, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(backColour));
  SendMessageW(window, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(backColour));
  SendMessageW(window, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(textColour));
  // The header and the tooltips are windows of their own and do not follow the list's theme. A
  // null name gives them back their default one.
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETHEADER, 0, 0))) {
    SetWindowTheme(header, dark ? L"DarkMode_ItemsView" : nullptr, nullptr);
    InvalidateRect(header, nullptr, TRUE);
  }
  if (HWND tips = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETTOOLTIPS, 0, 0)))
    SetWindowTheme(tips, dark ? L"DarkMode_Explorer" : nullptr, nullptr);
  InvalidateRect(window, nullptr, TRUE);
}

// Makes the icons anew at the current scale. If the new list cannot be created, the old one and
// its indices stay in use.
void ExpDetailsView::RebuildImageList() {
  if (!window) return;
  const int s = DetailsPx(dpi, 16);
  HIMAGELIST list = ImageList_Create(s, s, ILC_COLOR32, 16, 16);
  if (!list) return;
  HIMAGELIST previous = imageList;
  imageList = list;
  // The recorded positions belong to the old list and would pick wrong pictures from the new one.
  badgeIndices.clear();
  folderIconIndex = -1;
  if (HBITMAP folder = MakeFolderBitmap(s)) {
    // The list copies the bitmap, so ours can be deleted at once. A failed add gives -1, which
    // FillDisplayInfo checks for.
    folderIconIndex = ImageList_Add(list, folder, nullptr);
    DeleteObject(folder);
  }
  SendMessageW(window, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
  // Destroyed only after the control has been given the new list, so it never draws from a dead
  // one.
  if (previous) ImageList_Destroy(previous);
}

int ExpDetailsView::LeadingCount() const { return (hasUpTile ? 1 : 0) + static_cast<int>(tiles.size()); }

// Three numberings meet here: the control's item, the row after the leading items, and the file's
// index in the list. With 3 leading items, item 5 is row 2, and the model turns that row into an
// index. Leading items and negative numbers give -1.
int ExpDetailsView::IndexOfItem(int item) const {
  if (!model) return -1;
  if (item < 0) return -1;
  const int row = item - LeadingCount();
  return row < 0 ? -1 : model->RowToIndex(row);
}

std::wstring ExpDetailsView::PathOfIndex(int index) const {
  if (!model || !model->list || index < 0) return {};
  return model->list->PathAt(static_cast<std::uint64_t>(index));
}

// Called after the list, the tiles or the up item change. The cached times and the slow-folder
// answer go first, because an index may now mean another file.
void ExpDetailsView::Reload(bool keepSelection) {
  modifiedCache.clear();
  slowFolderState = -1;
  if (window) {
    // An open edit box belongs to a row that may now show another file, so the edit is cancelled
    // and its path forgotten.
    if (SendMessageW(window, LVM_GETEDITCONTROL, 0, 0)) {
      SendMessageW(window, LVM_CANCELEDITLABEL, 0, 0);
      renamePath.clear();
    }
    const int count = LeadingCount() + (model ? model->RowCount() : 0);
    if (keepSelection) {
      // Rows are asked for when drawn; the same count needs no new rows, only the states.
      if (SendMessageW(window, LVM_GETITEMCOUNT, 0, 0) != count)
        SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
      // Runs after the count is set, since a state can only be put on an item the control knows
      // of.
      RestoreSelection();
      InvalidateRect(window, nullptr, FALSE);
    } else {
      SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
      // The records are emptied too, or a later reload that keeps the selection would bring the
      // old one back.
      selectedPaths.clear();
      focusedPath.clear();
    }
  }
  // The owner is told even when there is no window.
  if (onSelectionChanged) onSelectionChanged();
}

// Only stores the tiles: the control's item count has to be brought in line afterwards, by
// SetTiles or Reload. Flags that do not match the tiles in number are replaced by false for each,
// so every tile has one.
void ExpDetailsView::StoreTiles(std::vector<GridTile> newTiles, std::vector<bool> flags) {
  tiles = std::move(newTiles);
  tileIsArchive = std::move(flags);
  if (tileIsArchive.size() != tiles.size()) tileIsArchive.assign(tiles.size(), false);
}

void ExpDetailsView::SetTiles(std::vector<GridTile> newTiles, std::vector<bool> flags) {
  StoreTiles(std::move(newTiles), std::move(flags));
  if (!window) return;
  const int count = LeadingCount() + (model ? model->RowCount() : 0);
  // The same count keeps every row's state and place: the rows are only drawn again.
  if (SendMessageW(window, LVM_GETITEMCOUNT, 0, 0) != count)
    SendMessageW(window, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  InvalidateRect(window, nullptr, FALSE);
}

// Showing or hiding the up item moves all later items by one, and the control's count is not
// touched here, so a Reload has to follow.
void ExpDetailsView::SetUpItem(bool shown, const std::wstring& label) {
  hasUpTile = shown;
  upTileLabel = label;
}

// Item -1 addresses all the items, and the mask names the bits to write. There is no check for a
// window here; the callers make it.
void ExpDetailsView::SetAllStates(UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

// Rebuilds the records from what the control holds. The up item and the tiles have no index and
// are left out, so a reload does not put their selection back.
void ExpDetailsView::CaptureSelection() {
  selectedPaths.clear();
  focusedPath.clear();
  if (!window || !model || !model->list) return;
  for (int item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
       item >= 0;
       item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
    const int index = IndexOfItem(item);
    if (index >= 0) selectedPaths[index] = PathOfIndex(index);
  }
  const int focused = FocusedIndex();
  if (focused >= 0) focusedPath = PathOfIndex(focused);
}

// Goes from path to index to row to item. An empty paths map means the list itself is searched;
// rows must be filled when the model is filtered. Gives -1 for a file that is gone or filtered
// out. The caller has checked the model and its list.
int ExpDetailsView::ItemOfPath(const std::wstring& path, const std::unordered_map<std::wstring, int>& paths,
                               const std::unordered_map<int, int>& rows) const {
  int index = -1;
  if (paths.empty()) {
    index = model->list->IndexOf(path);
  } else {
    const auto found = paths.find(path);
    index = found == paths.end() ? -1 : found->second;
  }
  if (index < 0) return -1;
  int row = -1;
  if (model->filtered) {
    const auto found = rows.find(index);
    row = found == rows.end() ? -1 : found->second;
  } else {
    row = model->IndexToRow(index);
  }
  return row < 0 ? -1 : LeadingCount() + row;
}

void ExpDetailsView::RestoreSelection() {
  if (!window || !model || !model->list) return;
  if (selectedPaths.empty() && focusedPath.empty()) {
    // Nothing to put back: the rows' states are cleared only when a row still holds one, not
    // rewritten row by row on every list change of a list no one selected in.
    const LPARAM selected = MAKELPARAM(LVNI_SELECTED, 0), focused = MAKELPARAM(LVNI_FOCUSED, 0);
    if (SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), selected) >= 0 ||
        SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), focused) >= 0)
      SetAllStates(0, LVIS_SELECTED | LVIS_FOCUSED);
    return;
  }
  // Paths compare exactly: two names that differ only in case are two files here.
  std::unordered_map<std::wstring, int> paths;
  std::unordered_map<int, int> rows;
  // The one added is the focused path: 3 selected files make 4 lookups, done one by one, while 4
  // make 5 and get the map.
  if (selectedPaths.size() + 1 > kPathLookupsAlone) {
    const int n = static_cast<int>(model->list->Count());
    paths.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) paths.emplace(model->list->PathAt(static_cast<std::uint64_t>(i)), i);
  }
  if (model->filtered)
    for (int r = 0; r < static_cast<int>(model->rows.size()); ++r) rows.emplace(model->rows[static_cast<size_t>(r)], r);
  std::unordered_map<int, std::wstring> recorded;
  // Moved aside before any state is changed: each change can send a notification whose handler,
  // OnItemChanged, rewrites selectedPaths and focusedPath, which would upset the loop below and
  // lose what is still to be restored.
  recorded.swap(selectedPaths);
  const std::wstring focus = focusedPath;
  SetAllStates(0, LVIS_SELECTED | LVIS_FOCUSED);
  for (const auto& [index, path] : recorded) {
    // The recorded index is not used, since the file may have moved within the list; the path
    // alone finds it.
    const int item = ItemOfPath(path, paths, rows);
    if (item < 0) continue;
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED;
    SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&st));
  }
  if (!focus.empty()) {
    const int item = ItemOfPath(focus, paths, rows);
    if (item >= 0) {
      LVITEMW st{};
      st.state = st.stateMask = LVIS_FOCUSED;
      SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&st));
      // The view scrolls only to the focused file, not to the selected ones.
      SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
    }
  }
  // The records take on the new indices, and files that were not found drop out of them for good.
  CaptureSelection();
}

// Counts like NameOfItem: with the up item shown, item 1 is tile 0. Numbers past the last tile do
// nothing.
void ExpDetailsView::ActivateTile(int item) {
  if (hasUpTile && item == 0) {
    if (onUpTile) onUpTile();
    return;
  }
  const int tile = item - (hasUpTile ? 1 : 0);
  if (tile >= 0 && tile < static_cast<int>(tiles.size()) && onOpenTile) onOpenTile(tiles[static_cast<size_t>(tile)].path);
}

// Gives -1 both when nothing has the focus and when the up item or a tile has it; callers that
// care for those must ask the control themselves.
int ExpDetailsView::FocusedIndex() {
  if (!window || !model) return -1;
  const int item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (item < 0 || item < LeadingCount()) return -1;
  return model->RowToIndex(item - LeadingCount());
}

void ExpDetailsView::SelectOnly(int index) {
  if (!window || !model) return;
  const int row = model->IndexToRow(index);
  // A file the filter hides has no row, and the present selection is then left as it is.
  if (row < 0) return;
  const int item = LeadingCount() + row;
  SetAllStates(0, LVIS_SELECTED | LVIS_FOCUSED);
  LVITEMW st{};
  st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&st));
  SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

// Reads the control and not the kept records, so the paths come in the order of the rows on
// screen, without the up item and the tiles.
std::vector<std::wstring> ExpDetailsView::SelectedPaths() {
  std::vector<std::wstring> out;
  if (!window || !model || !model->list) return out;
  for (int item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
       item >= 0;
       item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED))) {
    const int index = IndexOfItem(item);
    if (index >= 0) out.push_back(PathOfIndex(index));
  }
  return out;
}

}  // namespace explorer
