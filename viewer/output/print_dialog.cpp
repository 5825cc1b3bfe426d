/*
 * Runs the modal print dialog, whose controls mirror the options in State().current.
 * RunPrintDialog loads the options and makes sure a template exists; OnInit then picks the
 * printer, refreshes the paper metrics and fills the controls. After that, edits flow back through
 * ReadControls and the preview is redrawn, with two short timers gathering fast typing into one
 * repaint. The shared dialogReady flag keeps the number edits' notifications from being acted on
 * while the code itself is writing to them. When Multi() is active the same window also serves a
 * job over several files, whose start, ticks, cancel and end are passed on.
 */
#include "viewer/output/print_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/print/print.h"
#include "platform/window/up_down.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_multi.h"
#include "viewer/output/print_number.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"

namespace output::printmgr {
namespace {

// The group box has the id -1, so its caption is looked up here and written straight into the
// template. A missing table or row gives an empty caption.
std::wstring GroupText() {
  const foundation::DialogTextTable* table = foundation::FindDialogTable(kPrintDialogId);
  for (size_t i = 0; table && i < table->count; ++i)
    if (table->rows[i].controlId == -1) return foundation::TemplateTextOf(table->rows[i]);
  return L"";
}

// The selected printer's name, up to 511 characters.
std::wstring ComboText(HWND dialog) {
  const LRESULT row = SendDlgItemMessageW(dialog, kPrinterCombo, CB_GETCURSEL, 0, 0);
  if (row < 0) return L"";
  const LRESULT length = SendDlgItemMessageW(dialog, kPrinterCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length <= 0) return L"";
  // The reported length leaves out the terminating null that CB_GETLBTEXT also writes, hence one
  // extra character, which the resize below drops again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendDlgItemMessageW(dialog, kPrinterCombo, CB_GETLBTEXT, static_cast<WPARAM>(row),
                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min<size_t>(static_cast<size_t>(length), 511));
  return text;
}

void InvalidatePreview(HWND dialog) { InvalidateRect(GetDlgItem(dialog, kPreviewControl), nullptr, TRUE); }

// The first call only asks for the needed size, terminator included; the second fetches the name.
// Returning the raw pointer ends the string at the terminator. An empty result means there is no
// default printer or it could not be read.
std::wstring DefaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return L"";
  std::vector<wchar_t> name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return L"";
  return name.data();
}

bool IsNumberEdit(int id) {
  return id == kScaleEdit || id == kMarginLeftEdit || id == kMarginTopEdit || id == kMarginRightEdit ||
         id == kMarginBottomEdit || id == kCopiesEdit;
}

// The default case stands for the copies edit, so callers must have checked the id with
// IsNumberEdit first.
int StoredValueOf(int id) {
  const PrintOptions& o = State().current;
  switch (id) {
    case kScaleEdit: return o.scalePercent;
    case kMarginLeftEdit: return o.marginLeft;
    case kMarginTopEdit: return o.marginTop;
    case kMarginRightEdit: return o.marginRight;
    case kMarginBottomEdit: return o.marginBottom;
    default: return o.copies;
  }
}

// dialogReady stays false until the controls are filled, because setting the spin positions and
// edit texts sends change notifications that would otherwise read half-filled controls back into
// the options.
void OnInit(HWND dialog) {
  PrintState& s = State();
  s.dialogReady = false;
  foundation::LocalizeDialog(dialog, kPrintDialogId);
  const bool multi = Multi().active;
  if (multi) UpdateMultiTitle(dialog, false);
  const std::vector<std::wstring> printers = EnumPrinterNames();
  // Remembers the saved name before the default printer can replace it, so that the check below
  // can tell a vanished printer from one never chosen.
  const std::wstring kept = s.current.printerName;
  if (s.current.printerName.empty()) s.current.printerName = DefaultPrinter();
  // When the wanted printer is not in the list, the first row is selected. The template built in
  // this file does not sort the combo box, so row i is printers[i].
  int selection = 0;
  for (size_t i = 0; i < printers.size(); ++i) {
    SendDlgItemMessageW(dialog, kPrinterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printers[i].c_str()));
    if (printers[i] == s.current.printerName) selection = static_cast<int>(i);
  }
  SendDlgItemMessageW(dialog, kPrinterCombo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  if (!printers.empty()) s.current.printerName = printers[static_cast<size_t>(selection)];
  // The stored driver settings belong to the saved printer. They are dropped when another one had
  // to take its place, and before the paper metrics are refreshed.
  if (!kept.empty() && kept != s.current.printerName) s.devMode.clear();
  RefreshPaperMetrics();
  const PrintOptions& o = s.current;
  const struct {
    int id, low, high, pos;
  } spins[] = {{kScaleSpin, 1, 500, o.scalePercent},      {kMarginLeftSpin, 0, 99, o.marginLeft},
               {kMarginTopSpin, 0, 99, o.marginTop},      {kMarginRightSpin, 0, 99, o.marginRight},
               {kMarginBottomSpin, 0, 99, o.marginBottom}, {kCopiesSpin, 1, 99, o.copies}};
  for (const auto& spin : spins) {
    SendDlgItemMessageW(dialog, spin.id, UDM_SETRANGE32, static_cast<WPARAM>(spin.low), spin.high);
    SendDlgItemMessageW(dialog, spin.id, UDM_SETPOS32, 0, spin.pos);
  }
  WriteControls(dialog);
  s.dialogReady = true;
  if (multi) SetTimer(dialog, kMultiTimer, 15, nullptr);  // the first file is decoded for the preview at once
}

// The printer and its driver settings are left alone. WriteControls mutes the edits'
// notifications, so the preview has to be invalidated here.
void Reset(HWND dialog) {
  PrintOptions& o = State().current;
  o.rotate = o.fit = false;
  o.scalePercent = 100;
  o.marginLeft = o.marginTop = o.marginRight = o.marginBottom = 15;
  o.copies = 1;
  WriteControls(dialog);
  InvalidatePreview(dialog);
}

INT_PTR OnCommand(HWND dialog, int id, int code) {
  PrintState& s = State();
  const MultiPrintState& m = Multi();
  // While a multi-file job is running or stopped, every command except Cancel is swallowed.
  if (m.active && (m.running || m.stopped) && id != IDCANCEL) return TRUE;
  switch (id) {
    case IDOK:
      // Reads the controls once more before closing, then stops both timers and clears dialogReady
      // so that no late edit notification starts them again.
      ReadControls(dialog);
      KillTimer(dialog, kPreviewTimer);
      KillTimer(dialog, kPreparePreviewTimer);
      s.dialogReady = false;
      if (m.active) StartMultiJob(dialog);
      else EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      // A true result means the multi-file job has dealt with the cancel itself, and the dialog
      // stays open.
      if (m.active && OnMultiCancel(dialog)) return TRUE;
      KillTimer(dialog, kPreviewTimer);
      KillTimer(dialog, kPreparePreviewTimer);
      s.dialogReady = false;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kPrinterCombo:
      if (code == CBN_SELCHANGE) {
        const std::wstring name = ComboText(dialog);
        if (name != s.current.printerName) {
          s.current.printerName = name;
          s.devMode.clear();  // the settings belong to the previous driver
          RefreshPaperMetrics();
          InvalidatePreview(dialog);
        }
      }
      return TRUE;
    case kPropertiesButton:
      // The options are brought up to date before the printer's own dialog opens.
      ReadControls(dialog);
      ShowPrinterProperties(dialog);
      return TRUE;
    case kRotateCheck:
    case kFitCheck:
      ReadControls(dialog);
      InvalidatePreview(dialog);
      return TRUE;
    case kResetButton: Reset(dialog); return TRUE;
    default: break;
  }
  if (!IsNumberEdit(id)) return FALSE;
  if (!s.dialogReady) return TRUE;
  if (code == EN_CHANGE) {
    // The 50 ms count from the change itself, before the controls are read.
    SetTimer(dialog, kPreviewTimer, 50, nullptr);
    // Runs out 5 ms before the repaint timer, so the preview can be prepared by the time it is
    // painted. Setting a running timer again restarts it, so typing 1, 2, 5 quickly leads to one
    // repaint after the 5.
    SetTimer(dialog, kPreparePreviewTimer, 45, nullptr);
    ReadControls(dialog);
  } else if (code == EN_KILLFOCUS) {
    ReadControls(dialog);
    BOOL number = FALSE;
    const UINT shown = GetDlgItemInt(dialog, id, &number, FALSE);
    const int stored = StoredValueOf(id);
    // On leaving the field, text that is no number or differs from the stored value is replaced.
    // An edit showing 900 while 500 is stored is rewritten to 500, but "007" with 7 stored stays,
    // since both read as 7.
    if (!number || shown != static_cast<UINT>(stored)) SetDlgItemInt(dialog, id, static_cast<UINT>(stored), FALSE);
  }
  return TRUE;
}

}  // namespace

// Builds the template in code only when no dialog resource with this id exists, so an existing one
// takes precedence. Most texts are left empty here; OnInit localizes the dialog.
void EnsurePrintDialogTemplate() {
  if (plat::HasDialogResource(kPrintDialogId)) return;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 0, 480,
                               320, L"인쇄", 9, L"맑은 고딕");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  t.Add(kChild | BS_GROUPBOX, 7, 7, 466, 40, static_cast<WORD>(-1), kDialogClassButton, GroupText());
  t.Add(kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 15, 22, 330, 80, kPrinterCombo, kDialogClassComboBox,
        L"");
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 365, 21, 100, 14, kPropertiesButton, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 15, 60, 80, 10, kRotateCheck, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 15, 75, 80, 10, kFitCheck, kDialogClassButton, L"");
  struct Row {
    WORD label, edit;
    short y;
  };
  // Each row makes a label, an edit and its arrows. The arrows get the edit's id plus one, which
  // the spin ids used in OnInit have to match. The edit starts 2 units higher because it is 12
  // high and the label 8, which lines up their centres.
  for (const Row r : {Row{2504, kScaleEdit, 95}, Row{2506, kMarginLeftEdit, 115}, Row{2508, kMarginTopEdit, 135},
                      Row{2510, kMarginRightEdit, 155}, Row{2512, kMarginBottomEdit, 175},
                      Row{2514, kCopiesEdit, 210}}) {
    t.Add(kChild | SS_LEFT, 15, r.y, 78, 8, r.label, kDialogClassStatic, L"");
    t.Add(kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, 95, static_cast<short>(r.y - 2), 70, 12,
          r.edit, kDialogClassEdit, L"");
    // The arrows attach to the edit just made, inside its right edge.
    t.AddNamed(kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
               static_cast<WORD>(r.edit + 1), L"msctls_updown32", L"");
  }
  t.Add(kChild | SS_OWNERDRAW, 170, 55, 303, 235, kPreviewControl, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 15, 300, 70, 14, kResetButton, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 260, 300, 100, 14, IDOK, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 370, 300, 100, 14, IDCANCEL, kDialogClassButton, L"");
  plat::RegisterDialogResource(kPrintDialogId, t.Bytes().data(), t.Bytes().size());
}

// The previous value goes along with the range to ParseDialogInt, which decides what a given text
// is worth.
int ReadDialogInt(HWND dialog, int id, int previous, int min, int max) {
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  return ParseDialogInt(text, previous, min, max);
}

// Copies every control into the options. An empty combo text keeps the printer name already
// stored, and each number is parsed with its stored value as the previous one.
void ReadControls(HWND dialog) {
  PrintOptions& o = State().current;
  const std::wstring name = ComboText(dialog);
  if (!name.empty()) o.printerName = name;
  o.rotate = IsDlgButtonChecked(dialog, kRotateCheck) == BST_CHECKED;
  o.fit = IsDlgButtonChecked(dialog, kFitCheck) == BST_CHECKED;
  o.scalePercent = ReadDialogInt(dialog, kScaleEdit, o.scalePercent, 1, 500);
  o.marginLeft = ReadDialogInt(dialog, kMarginLeftEdit, o.marginLeft, 0, 99);
  o.marginTop = ReadDialogInt(dialog, kMarginTopEdit, o.marginTop, 0, 99);
  o.marginRight = ReadDialogInt(dialog, kMarginRightEdit, o.marginRight, 0, 99);
  o.marginBottom = ReadDialogInt(dialog, kMarginBottomEdit, o.marginBottom, 0, 99);
  o.copies = ReadDialogInt(dialog, kCopiesEdit, o.copies, 1, 99);
}

void WriteControls(HWND dialog) {
  PrintState& s = State();
  // The earlier value is put back instead of plain true: OnInit calls this while the flag is still
  // false, and it must stay so until OnInit is done.
  const bool ready = s.dialogReady;
  s.dialogReady = false;
  const PrintOptions o = s.current;  // the writes' own notifications are ignored meanwhile
  CheckDlgButton(dialog, kRotateCheck, o.rotate ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kFitCheck, o.fit ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(dialog, kScaleEdit, static_cast<UINT>(o.scalePercent), FALSE);
  SetDlgItemInt(dialog, kMarginLeftEdit, static_cast<UINT>(o.marginLeft), FALSE);
  SetDlgItemInt(dialog, kMarginTopEdit, static_cast<UINT>(o.marginTop), FALSE);
  SetDlgItemInt(dialog, kMarginRightEdit, static_cast<UINT>(o.marginRight), FALSE);
  SetDlgItemInt(dialog, kMarginBottomEdit, static_cast<UINT>(o.marginBottom), FALSE);
  SetDlgItemInt(dialog, kCopiesEdit, static_cast<UINT>(o.copies), FALSE);
  s.dialogReady = ready;
}

INT_PTR PrintDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: OnInit(dialog); return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != static_cast<UINT>(kPreviewControl)) return FALSE;
      PaintPreview(*item);
      return TRUE;
    }
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_TIMER:
      if (wParam == kMultiTimer && Multi().active) {
        OnMultiTick(dialog);
        return TRUE;
      }
      if (wParam == kPreparePreviewTimer) {
        // Windows timers repeat, so this one is stopped at its first tick to make it fire once per
        // change.
        KillTimer(dialog, kPreparePreviewTimer);
        RECT rc{};
        if (GetClientRect(GetDlgItem(dialog, kPreviewControl), &rc))
          PreparePreview(rc.right - rc.left, rc.bottom - rc.top);
        return TRUE;
      }
      if (wParam != kPreviewTimer) return FALSE;
      KillTimer(dialog, kPreviewTimer);
      InvalidatePreview(dialog);
      // Shown now, not after whatever else is queued.
      UpdateWindow(GetDlgItem(dialog, kPreviewControl));
      return TRUE;
    case WM_DESTROY:
      // The multi-file job gets its end notice here because this message arrives however the
      // dialog was closed.
      if (Multi().active) OnMultiDestroy(dialog);
      return FALSE;
    default: return FALSE;
  }
}

// Clears bitmaps left from an earlier run, so the preview cannot show an old picture, and loads
// the options before the dialog exists, because OnInit reads them. Returns IDOK or IDCANCEL, or
// another value when the dialog could not be opened.
INT_PTR RunPrintDialog(HWND owner) {
  PrintState& s = State();
  DeletePreviewBitmap();
  DeletePrintBitmap();
  LoadOptions();
  s.dialogReady = false;
  EnsurePrintDialogTemplate();
  const INT_PTR result =
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kPrintDialogId), owner, &PrintDialogProc, 0);
  s.dialogReady = false;
  return result;
}

}  // namespace output::printmgr
