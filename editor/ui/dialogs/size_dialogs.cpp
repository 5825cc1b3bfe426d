// The templates of the resize and new-image dialogs, the resize dialog's procedure, and the
// routines both share.
#include "editor/ui/dialogs/size_dialogs.h"

#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/dialog_lang.h"
#include "editor/ui/kit/ui_kit.h"
#include "platform/sys/message_box.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/list_controls.h"
#include "platform/window/up_down.h"

namespace resizedlg {

namespace {

constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kNumber = kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL;

void Label(plat::DialogTemplateWriter& t, short x, short y, short cx, short cy, WORD id, const wchar_t* text) {
  t.Add(kChild | SS_LEFT, x, y, cx, cy, id, kDialogClassStatic, text);
}

}  // namespace

void RegisterTemplates() {
  if (!plat::HasDialogResource(kResizeDialogId)) {
    plat::DialogTemplateWriter t(kFrame, 0, 0, 200, 102, L"크기 조절", 9, L"맑은 고딕");
    Label(t, 12, 10, 176, 10, 3500, L"");
    Label(t, 12, 28, 40, 10, 3501, L"너비");
    t.Add(kNumber, 56, 26, 50, 13, 3502, kDialogClassEdit, L"");
    Label(t, 110, 28, 16, 10, 3506, L"px");
    Label(t, 12, 46, 40, 10, 3503, L"높이");
    t.Add(kNumber, 56, 44, 50, 13, 3504, kDialogClassEdit, L"");
    Label(t, 110, 46, 16, 10, 3507, L"px");
    t.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 62, 176, 10, 3505, kDialogClassButton, L"가로세로 비율 유지");
    t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 86, 80, 48, 14, IDOK, kDialogClassButton, L"확인");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 140, 80, 48, 14, IDCANCEL, kDialogClassButton, L"취소");
    plat::RegisterDialogResource(kResizeDialogId, t.Bytes().data(), t.Bytes().size());
  }
  if (!plat::HasDialogResource(kNewImageDialogId)) {
    plat::DialogTemplateWriter t(kFrame, 0, 0, 300, 136, L"새 이미지", 9, L"맑은 고딕");
    Label(t, 12, 10, 276, 20, 3700, L"");
    Label(t, 12, 36, 54, 10, 3701, L"프리셋");
    t.Add(kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 68, 34, 220, 150, 3702, kDialogClassComboBox, L"");
    Label(t, 12, 56, 54, 10, 3703, L"너비");
    t.Add(kNumber, 68, 54, 50, 13, 3704, kDialogClassEdit, L"");
    Label(t, 134, 56, 16, 10, 3709, L"px");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 158, 54, 130, 14, 3711, kDialogClassButton, L"클립보드 이미지 크기");
    Label(t, 12, 74, 54, 10, 3706, L"높이");
    t.Add(kNumber, 68, 72, 50, 13, 3707, kDialogClassEdit, L"");
    Label(t, 134, 74, 16, 10, 3710, L"px");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 158, 72, 130, 14, 3712, kDialogClassButton, L"기본값으로");
    Label(t, 12, 94, 54, 10, 3713, L"배경");
    t.Add(kChild | WS_TABSTOP | CBS_DROPDOWNLIST, 68, 92, 110, 80, 3714, kDialogClassComboBox, L"");
    t.Add(kChild | SS_OWNERDRAW, 184, 92, 32, 14, 3715, kDialogClassStatic, L"");
    t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 186, 114, 48, 14, IDOK, kDialogClassButton, L"확인");
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 240, 114, 48, 14, IDCANCEL, kDialogClassButton, L"취소");
    plat::RegisterDialogResource(kNewImageDialogId, t.Bytes().data(), t.Bytes().size());
  }
}

int DerivedSide(int typed, int typedCurrent, int otherCurrent) {
  const int side = std::clamp(typed, 1, kMaxImageSide);
  const int other = MulDiv(side, otherCurrent, typedCurrent);
  return std::clamp(other, 1, kMaxImageSide);
}

INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* params = reinterpret_cast<ResizeParams*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      params = reinterpret_cast<ResizeParams*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      editorlang::LocalizeDialog(dialog, kResizeDialogId);
      SetWindowTextW(dialog, editorlang::Lang(L"Editor.ResizeTitle"));
      SetDlgItemTextW(dialog, 3501, editorlang::Lang(L"Editor.ResizeWidth"));
      SetDlgItemTextW(dialog, 3503, editorlang::Lang(L"Editor.ResizeHeight"));
      SetDlgItemTextW(dialog, 3506, editorlang::Lang(L"EditorCommon.UnitPx"));
      SetDlgItemTextW(dialog, 3507, editorlang::Lang(L"EditorCommon.UnitPx"));
      SetDlgItemTextW(dialog, 3505, editorlang::Lang(L"Editor.ResizeKeepRatio"));
      SetDlgItemTextW(dialog, IDOK, editorlang::Lang(L"EditorCommon.Ok"));
      SetDlgItemTextW(dialog, IDCANCEL, editorlang::Lang(L"EditorCommon.Cancel"));
      SendDlgItemMessageW(dialog, 3502, EM_LIMITTEXT, 5, 0);
      SendDlgItemMessageW(dialog, 3504, EM_LIMITTEXT, 5, 0);
      if (params) {
        const std::wstring hint = std::wstring(editorlang::Lang(L"Editor.ResizeHintPrefix")) +
                                  uikit::FormatSize(params->currentWidth, params->currentHeight);
        SetDlgItemTextW(dialog, 3500, hint.c_str());
        params->updating = true;
        SetDlgItemInt(dialog, 3502, static_cast<UINT>(params->currentWidth), FALSE);
        SetDlgItemInt(dialog, 3504, static_cast<UINT>(params->currentHeight), FALSE);
        params->updating = false;
        CheckDlgButton(dialog, 3505, BST_CHECKED);
      }
      uikit::CenterOverOwner(dialog, GetParent(dialog));
      SetFocus(GetDlgItem(dialog, 3502));
      SendDlgItemMessageW(dialog, 3502, EM_SETSEL, 0, -1);
      return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return uikit::DialogColor(msg, wParam);
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if ((id == 3502 || id == 3504) && code == EN_CHANGE) {
        if (!params || params->updating || IsDlgButtonChecked(dialog, 3505) != BST_CHECKED || params->currentWidth <= 0 ||
            params->currentHeight <= 0)
          return TRUE;
        BOOL ok = FALSE;
        const UINT typed = GetDlgItemInt(dialog, id, &ok, FALSE);
        if (!ok || typed == 0) return TRUE;
        const int value = static_cast<int>(std::min<UINT>(typed, kMaxImageSide));
        params->updating = true;
        if (id == 3502) {
          SetDlgItemInt(dialog, 3504, static_cast<UINT>(DerivedSide(value, params->currentWidth, params->currentHeight)), FALSE);
        } else {
          SetDlgItemInt(dialog, 3502, static_cast<UINT>(DerivedSide(value, params->currentHeight, params->currentWidth)), FALSE);
        }
        params->updating = false;
        return TRUE;
      }
      if (id == IDOK) {
        if (!params) {
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        BOOL okW = FALSE, okH = FALSE;
        const UINT w = GetDlgItemInt(dialog, 3502, &okW, FALSE);
        if (!okW || w == 0) {
          SetFocus(GetDlgItem(dialog, 3502));
          MessageBeep(MB_ICONWARNING);
          return TRUE;
        }
        const UINT h = GetDlgItemInt(dialog, 3504, &okH, FALSE);
        if (!okH || h == 0) {
          SetFocus(GetDlgItem(dialog, 3504));
          MessageBeep(MB_ICONWARNING);
          return TRUE;
        }
        params->newWidth = static_cast<int>(std::min<UINT>(w, kMaxImageSide));
        params->newHeight = static_cast<int>(std::min<UINT>(h, kMaxImageSide));
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace resizedlg

namespace uikit {

INT_PTR DialogColor(UINT msg, WPARAM wParam) {
  HBRUSH brush = uikit::ActiveDialogBrush;
  if (!brush) return FALSE;
  if (msg != WM_CTLCOLORDLG) {
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
    SetBkColor(reinterpret_cast<HDC>(wParam), RGB(245, 245, 250));
  }
  return reinterpret_cast<INT_PTR>(brush);
}

HWND AttachUpDown(HWND dialog, int editId, int upDownId, int position) {
  HWND edit = GetDlgItem(dialog, editId);
  if (!edit) return nullptr;
  HWND upDown = CreateWindowExW(0, L"msctls_updown32", L"",
                                WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
                                0, 0, 0, dialog, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(upDownId)), nullptr, nullptr);
  if (!upDown) return nullptr;
  SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  SendMessageW(upDown, UDM_SETRANGE32, 1, kMaxImageSide);
  SendMessageW(upDown, UDM_SETPOS32, 0, std::clamp(position, 1, kMaxImageSide));
  return upDown;
}

}  // namespace uikit
