// The date and location dialogs. Numbers are read and written in the C locale: the toolkit
// sets the process locale from the environment, and under a comma locale "37.5665" would not
// parse and "%.6f" would print a comma.
#include "viewer/metadata/edit_dialogs.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <locale.h>
#include <string>

#include "platform/clipboard/clipboard.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/date_picker.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/metadata/edit_dialog_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_edit.h"

namespace metadata {

using foundation::DialogCtlColor;
using foundation::Lang;

using namespace dlgid;

namespace {

// Created on first use and kept for the life of the process, so callers must not free it.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The C-locale number at the start of `text` (leading white space skipped); `end` after it.
bool ReadNumber(const wchar_t* text, double& value, const wchar_t*& end) {
  // wcstod_l leaves `stop` at the start of the text when it finds no number, which is how empty or
  // non-numeric text is told from a real 0. It also accepts "nan" and "inf", so callers that need
  // a finite value must check the range.
  wchar_t* stop = nullptr;
  value = wcstod_l(text, &stop, CLocale());
  end = stop;
  return stop != text;
}

// With `anyWhiteSpace` tabs and line ends pass too, as pasted text often carries them; without it
// only U+0020 does. An empty rest passes.
bool OnlySpaceAfter(const wchar_t* p, bool anyWhiteSpace) {
  for (; *p; ++p) {
    if (anyWhiteSpace ? std::iswspace(static_cast<wint_t>(*p)) != 0 : *p == L' ') continue;
    return false;
  }
  return true;
}

// Holds at most 63 characters and the terminator, the same length ParseCoordinate looks at.
std::wstring TextOfItem(HWND dialog, int id) {
  wchar_t buffer[64] = {};
  GetDlgItemTextW(dialog, id, buffer, 64);
  return buffer;
}

// Gives an empty string when the clipboard can't be opened or holds no Unicode text, which
// SplitCoordinatePair then rejects.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(data))) {
      // The block size bounds the search for the terminator, so text without one is not read past
      // its end.
      const std::size_t units = GlobalSize(data) / sizeof(char16_t);
      std::size_t n = 0;
      while (n < units && p[n]) ++n;
      text = plat::Utf16ToWide(std::u16string_view(p, n));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The edits' procedures before the paste subclass, by edit id.
WNDPROC g_latProc = nullptr;
WNDPROC g_lonProc = nullptr;

// Serves both edits of the location dialog: a pasted coordinate pair fills the two fields at once,
// and every other message goes on to the edit's own procedure.
LRESULT GpsPasteProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WNDPROC next = GetDlgCtrlID(edit) == kLatEdit ? g_latProc : g_lonProc;
  if (msg == WM_PASTE) {
    HWND dialog = GetParent(edit);
    const std::wstring text = ClipboardText(dialog);
    double a = 0, b = 0;
    if (SplitCoordinatePair(text, a, b)) {
      // Both fields are replaced whichever edit took the paste: "37.5665, 126.9780" gives
      // "37.566500" and "126.978000". Returning 0 keeps the edit from pasting the raw text as
      // well.
      SetDlgItemTextW(dialog, kLatEdit, FormatCoordinate(a).c_str());
      SetDlgItemTextW(dialog, kLonEdit, FormatCoordinate(b).c_str());
      return 0;
    }
    // Any other text is pasted as it is by the edit itself.
  }
  return next ? CallWindowProcW(next, edit, msg, wParam, lParam) : DefWindowProcW(edit, msg, wParam, lParam);
}

void Subclass(HWND dialog, int id, WNDPROC& keep) {
  HWND edit = GetDlgItem(dialog, id);
  if (!edit) return;
  const auto before = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  // Saving GpsPasteProc as its own predecessor would make it call itself without end, so an edit
  // that is already subclassed keeps the stored procedure.
  if (before != &GpsPasteProc) keep = before;
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GpsPasteProc));
}

}  // namespace

// `out` is written only on success. With a limit of 90, "90" and "-90 " pass, while "90.5",
// "37.5N" and an empty text fail.
bool ParseCoordinate(const std::wstring& text, double limit, double& out) {
  const std::wstring cut = text.substr(0, 63);
  double value = 0;
  const wchar_t* end = nullptr;
  if (!ReadNumber(cut.c_str(), value, end)) return false;
  if (!OnlySpaceAfter(end, false)) return false;
  if (!(value >= -limit && value <= limit)) return false;  // a NaN fails too
  out = value;
  return true;
}

bool ReadCoordinate(HWND dialog, int editId, double limit, double& out) {
  return ParseCoordinate(TextOfItem(dialog, editId), limit, out);
}

// The comma is optional and white space may stand before it, so "37.5 , 127" and "37.5 127" both
// split. "37.5,,127" fails because the second number would have to start at a comma. The outputs
// change only when the whole text fits; ranges are not checked here but when OK is pressed.
bool SplitCoordinatePair(const std::wstring& text, double& first, double& second) {
  double a = 0, b = 0;
  const wchar_t* p = nullptr;
  if (!ReadNumber(text.c_str(), a, p)) return false;
  while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
  if (*p == L',') ++p;
  const wchar_t* end = nullptr;
  if (!ReadNumber(p, b, end) || !OnlySpaceAfter(end, true)) return false;
  first = a;
  second = b;
  return true;
}

std::wstring FormatCoordinate(double value) {
  char buffer[64];
  // uselocale changes the locale of the calling thread only, and the previous one must be put back
  // before returning.
  const locale_t before = uselocale(CLocale());
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  uselocale(before);
  // The output is plain ASCII, so each byte widens directly to one character.
  return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

std::wstring RemoveGpsQuestion(const std::wstring& fileName) {
  std::wstring text;
  if (!fileName.empty()) text += L"'" + fileName + L"'\n";
  text += Lang("EditGps.RemoveConfirm");
  text += L"\n\n";
  // The remark follows the backup setting as it stands when the question is built.
  text += Lang(BackupEnabled().load() ? "EditGps.RemoveBackupOn" : "EditGps.RemoveBackupOff");
  return text;
}

bool ConfirmRemoveGps(HWND dialog, const std::wstring& fileName) {
  // No is the default button, so a stray Enter does not remove the position.
  return MessageBoxW(dialog, RemoveGpsQuestion(fileName).c_str(), Lang("EditGps.Remove"),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// The caller's DateDialogParams arrives with WM_INITDIALOG and is kept in the window's user data
// for later messages. It may be null, in which case the dialog works but reports nothing. Cancel
// leaves the record untouched.
INT_PTR DateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = reinterpret_cast<DateDialogParams*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      record = reinterpret_cast<DateDialogParams*>(lParam);
      foundation::LocalizeDialog(dialog, kDateDialog);
      SendDlgItemMessageW(dialog, kTimePicker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH:mm:ss"));
      if (record) {
        SYSTEMTIME start = record->initial;
        start.wMilliseconds = 0;
        // Both pickers get the full date and time, though each shows only its part.
        SendDlgItemMessageW(dialog, kDatePicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
        SendDlgItemMessageW(dialog, kTimePicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
      }
      CheckDlgButton(dialog, kSyncBox, BST_CHECKED);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(message, reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        SYSTEMTIME date{}, time{};
        // Unless both pickers report a valid value, the dialog stays open and the record is not
        // changed.
        if (SendDlgItemMessageW(dialog, kDatePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date)) !=
                static_cast<LRESULT>(GDT_VALID) ||
            SendDlgItemMessageW(dialog, kTimePicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) !=
                static_cast<LRESULT>(GDT_VALID))
          return TRUE;
        if (record) {
          // The day comes from one picker and the clock from the other: 2024-05-01 and 14:30:05
          // become 2024-05-01 14:30:05.000. The time fields that came with the date are
          // overwritten.
          record->chosen = date;
          record->chosen.wHour = time.wHour;
          record->chosen.wMinute = time.wMinute;
          record->chosen.wSecond = time.wSecond;
          record->chosen.wMilliseconds = 0;
          record->setFileTime = IsDlgButtonChecked(dialog, kSyncBox) == BST_CHECKED;
          record->accepted = true;
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}

// Keeps its GpsDialogParams in the user data as DateDialogProc does, and also tolerates null. The
// caller has to read `accepted` and `remove` together, as a new position and a removal both end
// with IDOK.
INT_PTR GpsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = reinterpret_cast<GpsDialogParams*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      record = reinterpret_cast<GpsDialogParams*>(lParam);
      foundation::LocalizeDialog(dialog, kGpsDialog);
      if (record && record->hasPosition) {
        SetDlgItemTextW(dialog, kLatEdit, FormatCoordinate(record->latitude).c_str());
        SetDlgItemTextW(dialog, kLonEdit, FormatCoordinate(record->longitude).c_str());
      }
      // Without a record the button is disabled too.
      EnableWindow(GetDlgItem(dialog, kRemove), record && record->removeEnabled ? TRUE : FALSE);
      Subclass(dialog, kLatEdit, g_latProc);
      Subclass(dialog, kLonEdit, g_lonProc);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(DialogCtlColor(message, reinterpret_cast<HDC>(wParam)));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          double lat = 0, lon = 0;
          // Latitude is checked first, and one bad field is enough to show the message and keep
          // the dialog open with the typed texts.
          if (!ReadCoordinate(dialog, kLatEdit, 90, lat) || !ReadCoordinate(dialog, kLonEdit, 180, lon)) {
            MessageBoxW(dialog, Lang("EditGps.RangeError"), Lang("EditGps.Title"), MB_OK | MB_ICONWARNING);
            return TRUE;
          }
          if (record) {
            record->newLatitude = lat;
            record->newLongitude = lon;
            record->remove = false;
            record->accepted = true;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case kRemove:
          // Answering No returns to the open dialog; on Yes the coordinates in the edits are
          // neither checked nor stored.
          if (ConfirmRemoveGps(dialog, record ? record->fileName : std::wstring())) {
            if (record) {
              record->remove = true;
              record->accepted = true;
            }
            EndDialog(dialog, IDOK);
          }
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return FALSE;
}

}  // namespace metadata
