// What the details control tells its parent, and its subclass: display texts, the type-ahead,
// label edits, keys, selection changes, drags, column clicks, right and double clicks; the dark
// header drawn item by item, and the dark label-edit box.
#include <algorithm>
#include <cwchar>

#include "platform/text/case_map.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/pane/list_model.h"
#include "viewer/filelist/file_list.h"

namespace explorer {

// A rename is allowed on a file row the owner lets be renamed; the edit box takes the theme.
LRESULT ExpDetailsView::OnBeginLabelEdit(const NMLVDISPINFOW& info, int leading) {
  const int index = IndexOfItem(info.item.iItem);
  // All tests must pass: the up item and the tiles have no file index, and an edit without
  // onRename would have nowhere to send its new name.
  const bool allowed = info.item.iItem >= leading && index >= 0 && onRename && canRename && canRename(index);
  // A nonzero answer tells the control to drop the edit before it starts.
  if (!allowed) return 1;
  // The path is recorded while the index still stands for this file; OnEndLabelEdit hands it to
  // onRename beside the new text.
  renamePath = PathOfIndex(index);
  if (HWND edit = reinterpret_cast<HWND>(SendMessageW(window, LVM_GETEDITCONTROL, 0, 0)))
    SetWindowTheme(edit, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
  return 0;
}

// A cancelled edit arrives with a null text and an emptied box with an empty one; neither reaches
// onRename. OnNotify answers 0 here, so the control does not take the text over itself and the row
// goes on showing the name the model gives.
void ExpDetailsView::OnEndLabelEdit(const NMLVDISPINFOW& info, int leading) {
  std::wstring oldPath;
  // Taken out before any test, so that a cancelled or refused edit leaves no old path behind for
  // the next one.
  oldPath.swap(renamePath);
  const int index = info.item.iItem >= leading ? IndexOfItem(info.item.iItem) : -1;
  if (info.item.pszText && info.item.pszText[0] && model && onRename && index >= 0)
    onRename(index, oldPath, info.item.pszText);
}

// Enter opens the focused item; every other key goes to the owner. False when the owner did
// not take it.
bool ExpDetailsView::OnListKeyDown(const NMLVKEYDOWN& key, int leading) {
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  // Alt+Enter goes to the owner as well, while Ctrl makes no difference to Enter.
  if (key.wVKey != VK_RETURN || alt) return onKey && onKey(key.wVKey, ctrl, alt);
  const int item = static_cast<int>(SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (item >= 0 && item < leading) {
    ActivateTile(item);
  } else {
    // FocusedIndex gives -1 when nothing has the focus, and then nothing is opened.
    const int index = FocusedIndex();
    if (index >= 0 && onActivate) onActivate(index, PathOfIndex(index));
  }
  // Enter counts as taken even when there was nothing to open.
  return true;
}

// The kept selection and focus follow one item's change (all of them for item -1).
void ExpDetailsView::OnItemChanged(const NMLISTVIEW& change, int leading) {
  // Only the bits that differ are left: focused (1) turning into focused and selected (3) leaves
  // 2, a change of selection alone.
  const UINT changed = change.uNewState ^ change.uOldState;
  if (!(change.uChanged & LVIF_STATE) || !(changed & (LVIS_SELECTED | LVIS_FOCUSED))) return;
  // Item -1 stands for all the items at once, so the whole selection is read again from the
  // control.
  if (change.iItem == -1) {
    CaptureSelection();
  } else {
    const int index = IndexOfItem(change.iItem);
    if (index >= 0 && change.iItem >= leading && model && model->list) {
      if (changed & LVIS_SELECTED) {
        if (change.uNewState & LVIS_SELECTED) selectedPaths[index] = PathOfIndex(index);
        else selectedPaths.erase(index);
      }
      if (changed & LVIS_FOCUSED) {
        // The control is asked who has the focus now, because this item may be the one that lost
        // it. With no file row focused the kept path becomes empty.
        const int focused = FocusedIndex();
        focusedPath = focused >= 0 ? PathOfIndex(focused) : std::wstring();
      }
    }
  }
  // The owner hears of changes on the up item and the tiles too, though they are never recorded.
  if (onSelectionChanged) onSelectionChanged();
}

// A double click on empty space comes with item -1, which has no index and so opens nothing.
void ExpDetailsView::OnItemDoubleClick(int item, int leading) {
  if (item >= 0 && item < leading) {
    ActivateTile(item);
    return;
  }
  const int index = IndexOfItem(item);
  if (index >= 0 && model && model->list && onActivate) onActivate(index, PathOfIndex(index));
}

// An owner-data list holds no texts to search, so the control asks for the match. Names are
// compared by their beginning and without regard to case, tiles and the up item included; -1 means
// no match.
int ExpDetailsView::FindTyped(const NMLVFINDITEMW& find) const {
  if (!window || !find.lvfi.psz || !*find.lvfi.psz) return -1;
  const int count = static_cast<int>(SendMessageW(window, LVM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return -1;
  const std::wstring typed = plat::SimpleLower(find.lvfi.psz);
  // One letter goes on to the next item that starts with it, as a list control's type-ahead
  // does; a longer text first tries the focused item itself.
  const int start = std::clamp(find.iStart + (typed.size() == 1 ? 1 : 0), 0, count);
  // The search wraps round and visits each item once. With 5 items, iStart 3 and one letter typed
  // it tries 4, 0, 1, 2, 3; with iStart 4 the start is 5, which the remainder turns into 0.
  for (int k = 0; k < count; ++k) {
    const int item = (start + k) % count;
    const std::wstring name = NameOfItem(item);
    if (name.size() >= typed.size() && plat::SimpleLower(name.substr(0, typed.size())) == typed) return item;
  }
  return -1;
}

// Notifications from other windows, and codes not listed here, return false and leave *result
// untouched, so the caller can go on with them.
bool ExpDetailsView::OnNotify(const NMHDR* header, LRESULT* result) {
  if (!header || !window || header->hwndFrom != window) return false;
  LRESULT out = 0;
  bool handled = true;
  const int leading = LeadingCount();
  switch (header->code) {
    case LVN_GETDISPINFOW:
      FillDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header)));
      break;
    case LVN_BEGINLABELEDITW:
      out = OnBeginLabelEdit(*reinterpret_cast<const NMLVDISPINFOW*>(header), leading);
      break;
    case LVN_ENDLABELEDITW:
      OnEndLabelEdit(*reinterpret_cast<const NMLVDISPINFOW*>(header), leading);
      break;
    case LVN_KEYDOWN:
      handled = OnListKeyDown(*reinterpret_cast<const NMLVKEYDOWN*>(header), leading);
      break;
    // An owner-data list can report a whole range of items in one message, so the selection is
    // read again as a whole and not item by item.
    case LVN_ODSTATECHANGED: {
      const auto* change = reinterpret_cast<const NMLVODSTATECHANGE*>(header);
      if ((change->uNewState ^ change->uOldState) & (LVIS_SELECTED | LVIS_FOCUSED)) {
        CaptureSelection();
        if (onSelectionChanged) onSelectionChanged();
      }
      break;
    }
    case LVN_ODFINDITEMW:
      out = FindTyped(*reinterpret_cast<const NMLVFINDITEMW*>(header));
      break;
    case LVN_BEGINDRAG:
      if (onBeginDrag) onBeginDrag();
      break;
    case LVN_COLUMNCLICK: {
      // iSubItem names the column itself, not its place on screen, so dragging headers about does
      // not change what a click sorts by. The dimensions column gives -1 and is ignored.
      const int sortType = DetailsColumnSortType(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
      if (sortType >= 0 && onSortColumn) onSortColumn(sortType);
      break;
    }
    case LVN_ITEMCHANGED:
      OnItemChanged(*reinterpret_cast<const NMLISTVIEW*>(header), leading);
      break;
    case NM_RCLICK: {
      // The up item and the tiles are no files: the list's menu is only for the file rows.
      const int item = reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem;
      // Empty space reports item -1, which passes this test and still opens the menu.
      if (item >= 0 && item < leading) break;
      if (onContextMenu) {
        POINT at{0, 0};
        // onContextMenu takes screen coordinates, as WM_CONTEXTMENU also delivers them.
        GetCursorPos(&at);
        onContextMenu(at);
      }
      break;
    }
    case NM_DBLCLK:
      OnItemDoubleClick(reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem, leading);
      break;
    default: handled = false; break;
  }
  if (handled && result) *result = out;
  return handled;
}

// Handles what reaches the list window itself, including messages from its children, the header
// and the edit box. Create passes the view as refData.
LRESULT ExpDetailsView::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR refData) {
  auto* self = reinterpret_cast<ExpDetailsView*>(refData);
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only the dark theme draws the header by hand; otherwise the control's own drawing goes on.
      if (self && self->dark && header && header->code == NM_CUSTOMDRAW &&
          header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(hwnd, LVM_GETHEADER, 0, 0)))
        return self->PaintHeaderItem(reinterpret_cast<NMCUSTOMDRAW*>(lParam));
      break;
    }
    case WM_CONTEXTMENU:
      // The keyboard's request (the menu key, Shift+F10) carries (-1, -1); a click reports NM_RCLICK.
      if (self && self->onContextMenu) {
        // These macros keep the sign, so the keyboard's -1 does not turn into 65535.
        self->onContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      if (self && self->onSysKey && self->onSysKey(static_cast<unsigned>(wParam))) return 0;
      break;
    case WM_GETDLGCODE:
      // Tab is the owner's key (its focus moves round the pane's parts), not the next control's.
      return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTTAB;
    case WM_CTLCOLOREDIT:
      if (self && self->dark) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, self->textColour);
        SetBkColor(dc, self->backColour);
        // The brush is made at the first request and kept, since Windows does not free a brush
        // returned here. ApplyTheme drops it so that the next request picks up the new background
        // colour.
        if (!self->editBrush) self->editBrush = CreateSolidBrush(self->backColour);
        return reinterpret_cast<LRESULT>(self->editBrush);
      }
      break;
    default: break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Called once for the whole header, where it asks for a call per item, and then before each item,
// which it paints in full and tells the control to skip.
LRESULT ExpDetailsView::PaintHeaderItem(NMCUSTOMDRAW* draw) {
  if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return 0;
  HDC dc = draw->hdc;
  const RECT r = draw->rc;
  HBRUSH back = CreateSolidBrush(backColour);
  FillRect(dc, &r, back);
  DeleteObject(back);
  HBRUSH line = CreateSolidBrush(headerLineColour);
  // FillRect leaves out the right and bottom edges, so both strips are one pixel thick: an item
  // from 0,0 to 100,24 gets row 23 and column 99.
  const RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
  const RECT right{r.right - 1, r.top, r.right, r.bottom};
  FillRect(dc, &bottom, line);
  FillRect(dc, &right, line);
  DeleteObject(line);
  wchar_t text[128] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  item.cchTextMax = 128;
  // The background is already painted, so the default drawing is skipped even when the title
  // cannot be read.
  if (!SendMessageW(draw->hdr.hwndFrom, HDM_GETITEMW, draw->dwItemSpec, reinterpret_cast<LPARAM>(&item)))
    return CDRF_SKIPDEFAULT;
  HGDIOBJ font = window ? reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, headerTextColour);
  // Six pixels at 96 dpi, with the fraction cut off: 9 at 144 dpi, 7 at 120.
  const int inset = static_cast<int>(static_cast<double>(dpi) * 6 / 96);
  RECT textRect{r.left + inset, r.top, r.right - inset, r.bottom};
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (item.fmt & HDF_RIGHT) format |= DT_RIGHT;
  DrawTextW(dc, text, -1, &textRect, format);
  // The device context belongs to the header, so its own font goes back in.
  if (font) SelectObject(dc, old);
  return CDRF_SKIPDEFAULT;
}

}  // namespace explorer
