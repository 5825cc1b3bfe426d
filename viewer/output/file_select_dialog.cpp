// The file-selection dialog: its template, rows, ticks, count label and answer.
#include "viewer/output/file_select_dialog.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/dialog.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/output/file_selection.h"

namespace output {

using foundation::DialogCtlColor;
using foundation::Lang;

}  // namespace output

namespace output::filesel {
namespace {

constexpr const wchar_t* kRequestProp = L"PellavoFileSelRequest";

// TemplateTextOf takes a row, not a key, so the key is wrapped in a temporary one that belongs to
// no control.
std::wstring Ko(const wchar_t* key) {
  const foundation::DialogTextRow row{-1, nullptr, key};
  return foundation::TemplateTextOf(row);
}

// Null until OnInit has set the property and again after WM_DESTROY. A dialog receives messages
// outside that span, so callers have to check.
Request* RequestOf(HWND dlg) { return reinterpret_cast<Request*>(GetPropW(dlg, kRequestProp)); }

// A list view keeps the check box as a state image number: 1 is the empty box, 2 the ticked one.
// The test is for "not 1", so a row with no state image at all also reads as ticked.
bool RowTicked(HWND list, int row) {
  const UINT state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
  return state != INDEXTOSTATEIMAGEMASK(1);
}

// The mask limits the change to the check box bits, leaving selection and focus alone. The control
// sends LVN_ITEMCHANGED before this returns, which rewrites the count label unless `bulk` is set.
void SetTick(HWND list, int row, bool ticked) {
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Only a width is given: the list is created without a header, so a title would never be seen.
void InsertColumn(HWND list, int at, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = width;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&col));
}

// The property comes first because FillList ends by writing the label, which looks the request up
// through it. The check box style has to be on before rows are added, so that each new row starts
// with an empty box.
void OnInit(HWND dlg, Request& request) {
  SetPropW(dlg, kRequestProp, reinterpret_cast<HANDLE>(&request));
  foundation::LocalizeDialog(dlg, kFileSelDialogId);
  HWND list = GetDlgItem(dlg, kList);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  RECT client{};
  GetClientRect(list, &client);
  // The vertical scroll bar's width is taken off beforehand, so its appearance does not force a
  // horizontal one. With w = 600 the columns are 270, 80 and 250, together 600. With w = 300 the
  // minimums apply: 160, 80 and 80 make 320, and the list scrolls sideways.
  const int w = (client.right - client.left) - GetSystemMetricsForDpi(SM_CXVSCROLL, GetDpiForWindow(list)) - 4;
  const int c0 = std::max(160, w * 45 / 100);
  const int c2 = std::max(80, w - c0 - 80);
  InsertColumn(list, 0, c0);
  InsertColumn(list, 1, 80);
  InsertColumn(list, 2, c2);
  FillList(dlg, request);
}

// Row i is read as offered[i], so the list must keep the order in which FillList added the rows;
// sorting it would return the wrong paths. `accepted` is set nowhere else, which lets a caller
// tell OK with nothing ticked from a cancel.
void OnOk(HWND dlg, Request& request) {
  HWND list = GetDlgItem(dlg, kList);
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  request.result.clear();
  for (int i = 0; i < rows; ++i)
    if (RowTicked(list, i) && request.offered && static_cast<std::size_t>(i) < request.offered->size())
      request.result.push_back((*request.offered)[static_cast<std::size_t>(i)]);
  request.accepted = true;
  perf::Log("filesel", "ok checked=%zu of %d", request.result.size(), rows);
  EndDialog(dlg, IDOK);
}

}  // namespace

void EnsureFileSelTemplate() {
  // The template is registered once under its id, so calling this before every dialog costs only
  // the lookup.
  if (plat::HasDialogResource(kFileSelDialogId)) return;
  // Positions are in dialog units and scale with the font. The margin is 7 on both sides: the list
  // spans 7 to 393, and Cancel ends at 333 + 60 = 393. Neighbouring buttons stand 4 apart.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 0, 400,
                               290, Ko(L"FileSel.Title"), 9, L"맑은 고딕");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  t.AddNamed(kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 7, 7, 386, 242,
             kList, L"SysListView32", L"");
  t.Add(kChild | SS_LEFT, 7, 256, 160, 10, kCountLabel, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 7, 270, 70, 14, kSelectAll, kDialogClassButton, Ko(L"Common.SelectAll"));
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 81, 270, 70, 14, kDeselectAll, kDialogClassButton,
        Ko(L"Common.DeselectAll"));
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 155, 270, 70, 14, kInvert, kDialogClassButton, Ko(L"FileSel.Invert"));
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 269, 270, 60, 14, IDOK, kDialogClassButton, Ko(L"Common.Ok"));
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 333, 270, 60, 14, IDCANCEL, kDialogClassButton, Ko(L"Common.Cancel"));
  plat::RegisterDialogResource(kFileSelDialogId, t.Bytes().data(), t.Bytes().size());
}

// The call returns only once the dialog has closed, so the request can live on the caller's stack.
// `result` is not cleared here, and the dialog's return value is dropped: read `accepted` first.
// It stays false on cancel and also when the dialog could not be created.
void RunDialog(HWND owner, Request& request) {
  request.bulk = false;
  request.accepted = false;
  EnsureFileSelTemplate();
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kFileSelDialogId), owner, &DialogProc, reinterpret_cast<LPARAM>(&request));
}

void FillList(HWND dlg, Request& request) {
  HWND list = GetDlgItem(dlg, kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Stands in for a null list: no offered files gives an empty dialog, no current ones gives rows
  // that all start unticked.
  static const std::vector<std::wstring> kNone;
  const std::vector<Row> rows = BuildRows(request.offered ? *request.offered : kNone,
                                          request.current ? *request.current : kNone);
  // Without the flag every tick set below would recount the whole list for the label; 1000 ticked
  // rows would mean about a million row reads. One update after the loop replaces them.
  request.bulk = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(rows[i].name.c_str());
    // The index the control answers with, not i, addresses the other cells and the tick. The
    // control copies the texts, so `rows` may go when the function ends.
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    LVITEMW cell{};
    cell.iSubItem = 1;
    cell.pszText = const_cast<wchar_t*>(rows[i].size.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&cell));
    cell.iSubItem = 2;
    cell.pszText = const_cast<wchar_t*>(rows[i].folder.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&cell));
    if (rows[i].ticked) SetTick(list, at, true);
  }
  request.bulk = false;
  UpdateSelectedLabel(dlg);
}

void SetAllChecks(HWND dlg, Request& request, int how) {
  HWND list = GetDlgItem(dlg, kList);
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  request.bulk = true;
  // For the inverse, each row's own tick is read just before it is replaced. Otherwise the new
  // tick is simply whether `how` is 1, so 0 clears.
  for (int i = 0; i < rows; ++i) SetTick(list, i, how == 2 ? !RowTicked(list, i) : how == 1);
  request.bulk = false;
  UpdateSelectedLabel(dlg);
}

// The ticks are counted from the control itself, which holds their only current state while the
// dialog is open; no second copy has to be kept in step. The count is also right after a single
// click.
void UpdateSelectedLabel(HWND dlg) {
  HWND list = GetDlgItem(dlg, kList);
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  int ticked = 0;
  for (int i = 0; i < rows; ++i) ticked += RowTicked(list, i) ? 1 : 0;
  const std::wstring text = std::wstring(Lang("FileSel.SelectedLabel")) + L": " + std::to_wstring(ticked) + L" / " +
                            std::to_wstring(rows);
  SetDlgItemTextW(dlg, kCountLabel, text.c_str());
  if (Request* request = RequestOf(dlg)) ++request->labelUpdates;
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: OnInit(dlg, *reinterpret_cast<Request*>(lParam)); return TRUE;
    case WM_COMMAND: {
      Request* request = RequestOf(dlg);
      if (!request) return FALSE;
      switch (LOWORD(wParam)) {
        case kSelectAll: SetAllChecks(dlg, *request, 1); return TRUE;
        case kDeselectAll: SetAllChecks(dlg, *request, 0); return TRUE;
        case kInvert: SetAllChecks(dlg, *request, 2); return TRUE;
        case IDOK: OnOk(dlg, *request); return TRUE;
        case IDCANCEL:
          perf::Log("filesel", "cancel");
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        default: return FALSE;
      }
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      Request* request = RequestOf(dlg);
      if (!hdr || hdr->idFrom != kList || !request) return FALSE;
      if (hdr->code == LVN_ITEMCHANGED) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Selection and focus changes send the same notification, so only a difference in the
        // check box bits counts: ticking goes from 0x1000 to 0x2000, whose XOR is 0x3000, while
        // selecting a row leaves these bits equal.
        if (((nm->uOldState ^ nm->uNewState) & LVIS_STATEIMAGEMASK) && !request->bulk) UpdateSelectedLabel(dlg);
      } else if (hdr->code == NM_DBLCLK) {
        const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        HWND list = GetDlgItem(dlg, kList);
        // A double click beside the rows reports item -1. `bulk` is clear here, so the tick set by
        // this line updates the label through LVN_ITEMCHANGED.
        if (nm->iItem >= 0) SetTick(list, nm->iItem, !RowTicked(list, nm->iItem));
      }
      return FALSE;
    }
    case WM_CLOSE:
      // Closing the window takes the Cancel button's path, so logging and ending the dialog stay
      // in one place.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // The colour messages are among the few whose result, a brush, a dialog procedure returns
      // directly instead of TRUE or FALSE.
      return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
    // A window property has to be removed before its window is gone. Messages arriving after this
    // find no request and are left to the default handling.
    case WM_DESTROY: RemovePropW(dlg, kRequestProp); return FALSE;
    default: return FALSE;
  }
}

}  // namespace output::filesel
