// The new-image dialog: size (presets, the clipboard image's size, the remembered one), the
// background and its swatch.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/dialogs/new_image.h"
#include "editor/ui/dialogs/size_dialogs.h"
#include "editor/ui/kit/dialog_lang.h"
#include "editor/ui/kit/ui_kit.h"
#include "platform/clipboard/clipboard.h"
#include "platform/sys/color_dialog.h"
#include "platform/sys/message_box.h"
#include "platform/win/last_error.h"
#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/list_controls.h"
#include "platform/window/menu.h"

namespace newimage {

namespace {

struct Preset {
  int width;
  int height;
  const wchar_t* label;
};
constexpr Preset kPresets[] = {{1920, 1080, L"FHD"}, {1366, 768, L"HD"}, {1600, 900, L"HD+"}, {1280, 800, L"WXGA"},
                               {1024, 768, L"XGA"},  {800, 600, L"SVGA"}, {640, 480, L"VGA"},  {960, 640, nullptr},
                               {800, 480, nullptr},  {480, 320, nullptr}};

int Side(int v) { return v <= 0 ? 1 : std::min(v, kMaxImageSide); }

NewImageParams* ParamsOf(HWND dialog) { return reinterpret_cast<NewImageParams*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

COLORREF g_customColors[16] = {};

void AddItem(HWND dialog, int id, const std::wstring& text) {
  SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void InitDialog(HWND dialog, NewImageParams* p) {
  editorlang::LocalizeDialog(dialog, kNewImageDialogId);
  SetWindowTextW(dialog, editorlang::Lang(L"Editor.NewTitle"));
  static const std::pair<int, const wchar_t*> kTexts[] = {
      {3701, L"Editor.NewPreset"},        {3703, L"Editor.NewWidth"},     {3709, L"EditorCommon.UnitPx"},
      {3711, L"Editor.NewClipboardSize"}, {3706, L"Editor.NewHeight"},    {3710, L"EditorCommon.UnitPx"},
      {3712, L"Editor.NewDefaults"},      {3713, L"Editor.NewBackground"}, {IDOK, L"EditorCommon.Ok"},
      {IDCANCEL, L"EditorCommon.Cancel"}};
  for (const auto& [id, key] : kTexts) SetDlgItemTextW(dialog, id, editorlang::Lang(key));
  p->background = std::clamp(p->background, 0, 3);
  p->chosenBackground = p->background;
  ClipboardSize(p->clipboardWidth, p->clipboardHeight);
  const bool clip = p->clipboardWidth >= 1 && p->clipboardHeight >= 1;
  AddItem(dialog, 3702, std::wstring(editorlang::Lang(L"Editor.NewPresetLast")) + L" (" +
                            uikit::FormatSize(p->rememberedWidth, p->rememberedHeight) + L")");
  AddItem(dialog, 3702,
          clip ? std::wstring(editorlang::Lang(L"Editor.NewPresetClipboard")) + L" (" +
                     uikit::FormatSize(p->clipboardWidth, p->clipboardHeight) + L")"
               : std::wstring(editorlang::Lang(L"Editor.NewPresetClipboardNone")));
  for (const Preset& preset : kPresets)
    AddItem(dialog, 3702,
            uikit::FormatSize(preset.width, preset.height) + (preset.label ? std::wstring(L" ") + preset.label : L""));
  SendDlgItemMessageW(dialog, 3702, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(dialog, 3704, EM_LIMITTEXT, 5, 0);
  SendDlgItemMessageW(dialog, 3707, EM_LIMITTEXT, 5, 0);
  SetSizeFields(dialog, Side(p->width), Side(p->height));
  uikit::AttachUpDown(dialog, 3704, 3705, Side(p->width));
  uikit::AttachUpDown(dialog, 3707, 3708, Side(p->height));
  EnableWindow(GetDlgItem(dialog, 3711), clip ? TRUE : FALSE);
  for (const wchar_t* key : {L"Editor.NewBgWhite", L"Editor.NewBgBlack", L"Editor.NewBgTransparent", L"Editor.NewBgCustom"})
    AddItem(dialog, 3714, editorlang::Lang(key));
  SendDlgItemMessageW(dialog, 3714, CB_SETCURSEL, static_cast<WPARAM>(p->background), 0);
  UpdateHint(dialog);
  uikit::CenterOverOwner(dialog, GetParent(dialog));
  SetFocus(GetDlgItem(dialog, 3704));
  SendDlgItemMessageW(dialog, 3704, EM_SETSEL, 0, -1);
}

void OnOk(HWND dialog, NewImageParams* p) {
  BOOL okW = FALSE, okH = FALSE;
  const UINT w = GetDlgItemInt(dialog, 3704, &okW, FALSE);
  if (!okW || w == 0) {
    SetFocus(GetDlgItem(dialog, 3704));
    MessageBeep(MB_ICONWARNING);
    return;
  }
  const UINT h = GetDlgItemInt(dialog, 3707, &okH, FALSE);
  if (!okH || h == 0) {
    SetFocus(GetDlgItem(dialog, 3707));
    MessageBeep(MB_ICONWARNING);
    return;
  }
  const int width = static_cast<int>(std::min<UINT>(w, kMaxImageSide));
  const int height = static_cast<int>(std::min<UINT>(h, kMaxImageSide));
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > 0x20000000u) {
    uikit::MessageBoxCentered(dialog, editorlang::Lang(L"Editor.NewTooLarge"), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                              MB_ICONWARNING);
    return;
  }
  p->width = width;
  p->height = height;
  const LRESULT sel = SendDlgItemMessageW(dialog, 3714, CB_GETCURSEL, 0, 0);
  p->background = std::clamp(static_cast<int>(sel), 0, 3);
  EndDialog(dialog, IDOK);
}

void OnBackgroundChosen(HWND dialog, NewImageParams* p) {
  const int sel = static_cast<int>(SendDlgItemMessageW(dialog, 3714, CB_GETCURSEL, 0, 0));
  if (sel == 3) {
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = GetAncestor(dialog, GA_ROOT);
    cc.rgbResult = p->customColor;
    cc.lpCustColors = g_customColors;
    cc.Flags = CC_ANYCOLOR | CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorW(&cc)) {
      p->customColor = cc.rgbResult;
      p->chosenBackground = 3;
    } else {
      SendDlgItemMessageW(dialog, 3714, CB_SETCURSEL, static_cast<WPARAM>(p->chosenBackground), 0);
    }
  } else if (sel >= 0 && sel <= 2) {
    p->chosenBackground = sel;
  }
  InvalidateRect(GetDlgItem(dialog, 3715), nullptr, TRUE);
}

}  // namespace

void ClipboardSize(int& width, int& height) {
  width = height = 0;
  if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr)) return;
  int w = 0, h = 0;
  if (plat::ClipboardBitmapSize(w, h) && w > 0 && h != 0) {
    const long long absH = h < 0 ? -static_cast<long long>(h) : h;
    width = std::min(w, kMaxImageSide);
    height = static_cast<int>(std::min<long long>(absH, kMaxImageSide));
  }
  CloseClipboard();
}

void SetSizeFields(HWND dialog, int width, int height) {
  SetDlgItemInt(dialog, 3704, static_cast<UINT>(Side(width)), FALSE);
  SetDlgItemInt(dialog, 3707, static_cast<UINT>(Side(height)), FALSE);
  UpdateHint(dialog);
}

void UpdateHint(HWND dialog) {
  BOOL okW = FALSE, okH = FALSE;
  const UINT w = GetDlgItemInt(dialog, 3704, &okW, FALSE);
  const UINT h = GetDlgItemInt(dialog, 3707, &okH, FALSE);
  const std::wstring hint = std::wstring(editorlang::Lang(L"Editor.NewHintPrefix")) +
                            uikit::FormatSize(okW ? static_cast<int>(w) : 0, okH ? static_cast<int>(h) : 0) +
                            editorlang::Lang(L"Editor.NewHintSuffix");
  SetDlgItemTextW(dialog, 3700, hint.c_str());
}

void DrawBackgroundSwatch(HDC dc, const RECT& rect, int background, const NewImageParams& params) {
  background = std::clamp(background, 0, 3);
  auto fill = [dc](const RECT& r, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  if (background == 2) {
    fill(rect, GetSysColor(COLOR_WINDOW));
    const COLORREF cell = uikit::LerpColor(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_BTNSHADOW), 0.3f);
    for (int y = rect.top, row = 0; y < rect.bottom; y += 8, ++row)
      for (int x = rect.left, col = 0; x < rect.right; x += 8, ++col)
        if ((row + col) % 2 == 0) fill(RECT{x, y, std::min(x + 8, rect.right), std::min(y + 8, rect.bottom)}, cell);
  } else {
    fill(rect, background == 0 ? RGB(255, 255, 255) : background == 1 ? RGB(0, 0, 0) : params.customColor);
  }
  uikit::OutlineRect(dc, rect, GetSysColor(COLOR_BTNSHADOW));
}

INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  NewImageParams* p = ParamsOf(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      p = reinterpret_cast<NewImageParams*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (p) InitDialog(dialog, p);
      return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return uikit::DialogColor(msg, wParam);
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!p || !item || item->CtlID != 3715) return FALSE;
      const int sel = static_cast<int>(SendDlgItemMessageW(dialog, 3714, CB_GETCURSEL, 0, 0));
      DrawBackgroundSwatch(item->hDC, item->rcItem, sel, *p);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!p) return FALSE;
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if ((id == 3704 || id == 3707) && code == EN_CHANGE) {
        UpdateHint(dialog);
        return TRUE;
      }
      if (id == 3702 && code == CBN_SELCHANGE) {
        const int sel = static_cast<int>(SendDlgItemMessageW(dialog, 3702, CB_GETCURSEL, 0, 0));
        if (sel == 0) {
          SetSizeFields(dialog, Side(p->rememberedWidth), Side(p->rememberedHeight));
        } else if (sel == 1) {
          if (p->clipboardWidth >= 1 && p->clipboardHeight >= 1) SetSizeFields(dialog, p->clipboardWidth, p->clipboardHeight);
        } else if (sel >= 2 && sel <= 11) {
          SetSizeFields(dialog, kPresets[sel - 2].width, kPresets[sel - 2].height);
        }
        return TRUE;
      }
      if (id == 3711) {
        if (p->clipboardWidth >= 1 && p->clipboardHeight >= 1) SetSizeFields(dialog, p->clipboardWidth, p->clipboardHeight);
        return TRUE;
      }
      if (id == 3712) {
        SetSizeFields(dialog, 1920, 1080);
        SendDlgItemMessageW(dialog, 3714, CB_SETCURSEL, 0, 0);
        p->chosenBackground = 0;
        InvalidateRect(GetDlgItem(dialog, 3715), nullptr, TRUE);
        return TRUE;
      }
      if (id == 3714 && code == CBN_SELCHANGE) {
        OnBackgroundChosen(dialog, p);
        return TRUE;
      }
      if (id == IDOK) {
        OnOk(dialog, p);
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

bool ShowDialog(HINSTANCE instance, HWND owner, const NewImageDefaults& defaults, NewImageParams* out) {
  if (!out) return false;
  static bool commonControls = false;
  if (!commonControls) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), 0x00000010};  // the up-down class
    InitCommonControlsEx(&init);
    commonControls = true;
  }
  resizedlg::RegisterTemplates();
  out->width = Side(defaults.width);
  out->height = Side(defaults.height);
  out->background = std::clamp(defaults.background, 0, 3);
  out->customColor = defaults.customColor;
  out->rememberedWidth = out->width;
  out->rememberedHeight = out->height;
  out->chosenBackground = out->background;
  const INT_PTR result =
      DialogBoxParamW(instance, MAKEINTRESOURCEW(kNewImageDialogId), owner, DialogProc, reinterpret_cast<LPARAM>(out));
  if (result == -1) editorlog::Log(L"[Editor] 새 이미지 대화상자 실패 err=%u", static_cast<unsigned>(GetLastError()));
  return result == IDOK;
}

}  // namespace newimage
