// The grid's selection: a set of file-list indices with an anchor (where a range starts) and
// a focus (its moving end), a separate keyboard focus on tiles, and the paths recorded after
// every change so that the selection survives a reload of the list.
#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>

#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"

namespace explorer {

// Rewrites all three path records from the current indices, then notifies, even when nothing has
// changed. Without a list the records end up empty and the callback still runs.
void ExpGridView::RefreshItemPaths() {
  savedSelectionPaths.clear();
  savedAnchorPath.clear();
  savedFocusPath.clear();
  if (model && model->list) {
    for (int index : selection) savedSelectionPaths.push_back(PathOf(index));
    if (anchor >= 0) savedAnchorPath = PathOf(anchor);
    if (focus >= 0) savedFocusPath = PathOf(focus);
  }
  if (onSelectionChanged) onSelectionChanged();
}

// Reads the saved paths and turns them into indices of the present list. It has to run before
// RefreshItemPaths does on a new list, since that would overwrite the records with whatever the
// old indices now point at. It does not notify; ResetForList goes on to FinishListChange, which
// does.
void ExpGridView::RemapSelectionByPath() {
  selection.clear();
  anchor = focus = -1;
  if (!model || !model->list) return;
  if (savedSelectionPaths.empty() && savedAnchorPath.empty() && savedFocusPath.empty()) return;
  // Paths match exactly: "IMG.jpg" and "img.jpg" are two files here, and a case-blind key
  // would carry the selection of one over to the other.
  std::unordered_map<std::wstring, int> byPath;
  const std::size_t count = model->list->Count();
  byPath.reserve(count);
  // emplace keeps the first entry, so a path listed twice maps to its lowest index.
  for (std::size_t i = 0; i < count && i <= static_cast<std::size_t>(INT_MAX); ++i)
    byPath.emplace(model->list->PathAt(i), static_cast<int>(i));
  const auto indexOf = [&](const std::wstring& path) {
    // An empty record means there was no anchor or focus, so it must not be looked up.
    if (path.empty()) return -1;
    const auto hit = byPath.find(path);
    return hit == byPath.end() ? -1 : hit->second;
  };
  for (const std::wstring& path : savedSelectionPaths) {
    const int index = indexOf(path);
    if (index >= 0) selection.insert(index);
  }
  anchor = indexOf(savedAnchorPath);
  focus = indexOf(savedFocusPath);
  // The anchor's file is gone but others survived: any of them serves, as the set has no order.
  if (anchor == -1 && !selection.empty()) anchor = *selection.begin();
  if (focus == -1) focus = anchor;
}

// A negative index just clears the selection, and a tile's keyboard focus is then left as it is.
void ExpGridView::SelectOnly(int index) {
  selection.clear();
  anchor = focus = index;
  if (index >= 0) {
    selection.insert(index);
    focusedTile = -1;
  }
  RefreshItemPaths();
}

// The range runs over cells, not index numbers, so it follows the displayed order. The anchor
// stays put, so repeated calls pivot around it: with the anchor at cell 5, a target at cell 2
// selects cells 2 to 5, and a later one at cell 8 selects 5 to 8.
void ExpGridView::SelectRangeTo(int index) {
  const int a = CellOfIndex(anchor), b = CellOfIndex(index);
  if (a < 0 || b < 0) {
    SelectOnly(index);
    return;
  }
  selection.clear();
  for (int c = std::min(a, b); c <= std::max(a, b); ++c) {
    const int i = IndexOfCell(c);
    if (i >= 0) selection.insert(i);
  }
  focus = index;
  RefreshItemPaths();
}

void ExpGridView::SelectAll() {
  selection.clear();
  const int items = ItemCount();
  if (model) {
    const int rows = model->RowCount();
    selection.reserve(static_cast<std::size_t>(std::max(0, rows)));
    for (int r = 0; r < rows; ++r) {
      const int i = model->RowToIndex(r);
      if (i >= 0) selection.insert(i);
    }
  }
  if (anchor == -1 && items > 0) anchor = model ? model->RowToIndex(0) : -1;
  focusedTile = -1;
  RefreshItemPaths();
  Repaint();
}

void ExpGridView::SelectAndReveal(int index) {
  // An index without a row leaves the present selection untouched.
  if (CellOfIndex(index) < 0) return;
  SelectOnly(index);
  focus = index;
  if (!window) return;
  GridLayout l;
  ComputeLayout(l);
  EnsureCellVisible(l, CellOfIndex(anchor));
  RequestVisibleThumbnails(l);
  Repaint();
}

void ExpGridView::SetSelection(const std::vector<int>& indices) {
  selection.clear();
  int lowest = -1, lowestCell = INT_MAX;
  for (int index : indices) {
    const int cell = CellOfIndex(index);
    if (cell < 0) continue;
    selection.insert(index);
    // Anchor and focus go to the topmost cell, not the smallest index: for indices 3 and 7 at
    // cells 9 and 4, both become 7.
    if (cell < lowestCell) {
      lowestCell = cell;
      lowest = index;
    }
  }
  anchor = focus = lowest;
  if (lowest >= 0) focusedTile = -1;
  RefreshItemPaths();
  if (!window) return;
  GridLayout l;
  ComputeLayout(l);
  if (lowest >= 0) EnsureCellVisible(l, lowestCell);
  RequestVisibleThumbnails(l);
  Repaint();
}

// A focused tile and selected files exclude each other here, so the selection, anchor and focus
// are dropped.
void ExpGridView::FocusTile(int cell) {
  if (cell < 0 || cell >= LeadingCount()) return;
  focusedTile = cell;
  selection.clear();
  anchor = focus = -1;
  RefreshItemPaths();
  if (!window) return;
  GridLayout l;
  ComputeLayout(l);
  EnsureCellVisible(l, cell);
  Repaint();
}

void ExpGridView::ActivateTile(int cell) {
  if (hasUpTile && cell == 0) {
    if (onUpTile) onUpTile();
    return;
  }
  // The up tile takes cell 0 and shifts the others by one: with it, cell 3 opens tiles[2].
  const int v = cell - (hasUpTile ? 1 : 0);
  if (v >= 0 && v < static_cast<int>(tiles.size()) && onOpenTile) onOpenTile(tiles[static_cast<std::size_t>(v)].path);
}

void ExpGridView::MoveFocus(int delta, bool extend) {
  GridLayout l;
  ComputeLayout(l);
  if (l.itemCount < 1) return;
  const int lead = LeadingCount();
  int current = -1;
  if (focusedTile >= 0) current = focusedTile;
  else current = CellOfIndex(extend ? focus : anchor);
  int target = 0;
  if (current < 0) {
    // With no starting cell, delta is ignored and the first file is taken, or cell 0 if there are
    // only tiles.
    target = lead < l.itemCount ? lead : 0;
  } else {
    // The sum is 64-bit so that a very large delta cannot overflow before the clamp. With 10
    // items, cell 7 plus 5 gives 12 and lands on 9.
    const long long t = static_cast<long long>(current) + delta;
    target = static_cast<int>(std::clamp<long long>(t, 0, l.itemCount - 1));
  }
  if (target < lead) {
    focusedTile = target;
    selection.clear();
    anchor = focus = -1;
    RefreshItemPaths();
    if (window) {
      ComputeLayout(l);
      EnsureCellVisible(l, target);
      Repaint();
    }
    RequestVisibleThumbnails(l);
    return;
  }
  const int index = IndexOfCell(target);
  if (index < 0 || !model) return;
  // Coming from a tile there is no anchor to extend from, so the file is selected alone.
  if (extend && focusedTile < 0) SelectRangeTo(index);
  else SelectOnly(index);
  focus = index;
  EnsureCellVisible(l, CellOfIndex(anchor));
  RequestVisibleThumbnails(l);
  Repaint();
}

void ExpGridView::SelectByBand(const GridLayout& l, bool additive) {
  const float x0 = static_cast<float>(bandStart.x), x1 = static_cast<float>(bandEnd.x);
  // Only the end gets scrollY added, so bandStart.y must already be in content coordinates, like
  // the cell tops below.
  const float y0 = static_cast<float>(bandStart.y), y1 = static_cast<float>(bandEnd.y) + scrollY;
  // Starting again from bandBase on each call lets go of cells the band has since left.
  if (additive) selection = bandBase;
  else selection.clear();
  const float lo_x = std::min(x0, x1), hi_x = std::max(x0, x1), lo_y = std::min(y0, y1), hi_y = std::max(y0, y1);
  const float pitchX = l.cellWidth + l.gap;
  if (l.columns >= 1 && l.rowPitch > 0 && pitchX > 0 && l.itemCount > 0) {
    // Only the rows and columns the band can touch are walked: a band over a long list costs
    // the cells under it, not the whole list.
    const float top0 = Dip(4) + Dip(10);
    // The bounds are widened by one to absorb truncation; the exact tests in the loops decide. At
    // 96 DPI with pitch 200, cell height 180 and a band from y 500 to 700, rows 0 to 4 are tried
    // and only 2 and 3 (tops 414 and 614) are hit.
    const int rowLo = std::max(0, static_cast<int>((lo_y - top0 - l.cellHeight) / l.rowPitch) - 1);
    const int rowHi = std::min(l.rows - 1, static_cast<int>((hi_y - top0) / l.rowPitch) + 1);
    const int colLo = std::max(0, static_cast<int>((lo_x - l.leftOffset - l.cellWidth) / pitchX) - 1);
    const int colHi = std::min(l.columns - 1, static_cast<int>((hi_x - l.leftOffset) / pitchX) + 1);
    for (int row = rowLo; row <= rowHi; ++row) {
      const float T = top0 + static_cast<float>(row) * l.rowPitch;
      if (!(hi_y >= T && lo_y <= T + l.cellHeight)) continue;
      for (int col = colLo; col <= colHi; ++col) {
        const long long cell = static_cast<long long>(row) * l.columns + col;
        // The last row may be partly filled, and no later column in it can hold an item.
        if (cell >= l.itemCount) break;
        const float L = pitchX * static_cast<float>(col) + l.leftOffset;
        if (!(hi_x >= L && lo_x <= L + l.cellWidth)) continue;
        const int index = IndexOfCell(static_cast<int>(cell));
        if (index >= 0) selection.insert(index);
      }
    }
  }
  RefreshItemPaths();
}

std::vector<std::wstring> ExpGridView::SelectedPaths() const {
  std::vector<std::wstring> out;
  if (!model || !model->list) return out;
  for (int index : SelectedIndices()) out.push_back(PathOf(index));
  return out;
}

// Walking the cells gives display order, which the unordered set cannot, and leaves out selected
// indices without a cell. The cost grows with the list, not the selection.
std::vector<int> ExpGridView::SelectedIndices() const {
  std::vector<int> out;
  if (!model) return out;
  const int items = ItemCount();
  for (int c = LeadingCount(); c < items; ++c) {
    const int index = IndexOfCell(c);
    if (index >= 0 && selection.count(index)) out.push_back(index);
  }
  return out;
}

}  // namespace explorer
