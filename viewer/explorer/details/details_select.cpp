// The details list's selection as the pane reads and sets it: the selected files without the
// up item and the tiles ahead of them, the one selected file, a set of files selected at once,
// the focused tile; and the item under a point with its bounds, for drops onto the list.
#include <algorithm>
#include <unordered_map>

#include "platform/window/common_controls.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/pane/list_model.h"

namespace explorer {
namespace {

int NextSelected(HWND window, int after) {
  return static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

void SetItemState(HWND window, int item, UINT state, UINT mask) {
  LVITEMW st{};
  st.state = state;
  st.stateMask = mask;
  SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&st));
}

}  // namespace

int ExpDetailsView::SelectedFileCount() {
  if (!window) return 0;
  int count = static_cast<int>(SendMessageW(window, LVM_GETSELECTEDCOUNT, 0, 0));
  const int leading = LeadingCount();
  for (int item = 0; item < leading && count > 0; ++item)
    if (SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) --count;
  return std::max(count, 0);
}

int ExpDetailsView::SingleSelectedIndex() {
  if (!window) return -1;
  int found = -1;
  for (int item = NextSelected(window, -1); item >= 0; item = NextSelected(window, item)) {
    const int index = IndexOfItem(item);
    if (index < 0) continue;
    if (found >= 0) return -1;
    found = index;
  }
  return found;
}

std::vector<int> ExpDetailsView::SelectedIndices() {
  std::vector<int> out;
  if (!window) return out;
  for (int item = NextSelected(window, -1); item >= 0; item = NextSelected(window, item)) {
    const int index = IndexOfItem(item);
    if (index >= 0) out.push_back(index);
  }
  return out;
}

bool ExpDetailsView::IsIndexSelected(int index) {
  if (!window || !model || index < 0) return false;
  const int row = model->IndexToRow(index);
  if (row < 0) return false;
  const int item = LeadingCount() + row;
  return (SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void ExpDetailsView::SelectIndices(const std::vector<int>& indices) {
  if (!window || !model) return;
  SetAllStates(0, LVIS_SELECTED | LVIS_FOCUSED);
  // A filtered model finds a row by searching: one map for all the indices instead.
  std::unordered_map<int, int> rowOf;
  if (model->filtered && indices.size() > 1) {
    rowOf.reserve(model->rows.size());
    for (size_t r = 0; r < model->rows.size(); ++r) rowOf.emplace(model->rows[r], static_cast<int>(r));
  }
  const int leading = LeadingCount();
  int lowest = -1;
  // The widget takes up the rows' states once, after the last of them, not once per row.
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  for (int index : indices) {
    int row = -1;
    if (rowOf.empty()) {
      row = model->IndexToRow(index);
    } else if (const auto found = rowOf.find(index); found != rowOf.end()) {
      row = found->second;
    }
    if (row < 0) continue;
    const int item = leading + row;
    SetItemState(window, item, LVIS_SELECTED, LVIS_SELECTED);
    if (lowest < 0 || item < lowest) lowest = item;
  }
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  if (lowest >= 0) {
    SetItemState(window, lowest, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(lowest), FALSE);
  }
  CaptureSelection();
}

void ExpDetailsView::FocusLeadingItem(int item) {
  if (!window || item < 0 || item >= LeadingCount()) return;
  SetAllStates(0, LVIS_SELECTED | LVIS_FOCUSED);
  SetItemState(window, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
  CaptureSelection();
}

int ExpDetailsView::ItemAt(POINT client) {
  if (!window) return -1;
  LVHITTESTINFO hit{};
  hit.pt = client;
  return static_cast<int>(SendMessageW(window, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

bool ExpDetailsView::ItemBounds(int item, RECT* bounds) {
  if (!window || !bounds || item < 0) return false;
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (!SendMessageW(window, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r))) return false;
  *bounds = r;
  return true;
}

}  // namespace explorer
