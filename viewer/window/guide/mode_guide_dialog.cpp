// The first-run mode guide: dialog 215 after a mode switch, its procedure, its heading font
// and the stored "done" mark.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/sys/monitors.h"
#include "platform/win/last_error.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/guide/mode_guide.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::DialogCtlColor;
using foundation::DpiForWindow;
using foundation::Lang;

namespace window {
namespace {

// Runs the guide as a modal dialog and remembers whether the user wants to see it again.
// ShowModeGuide checks that the guide may appear, registers the template and passes a GuideRecord
// from its stack to ModeGuideProc, which keeps the pointer in the window's user data. The
// procedure writes the check box state into that record before it ends the dialog, and
// ShowModeGuide then stores the mark. The heading font also belongs to the record; this message
// has it remade after a DPI change.
constexpr UINT kMsgRemakeHeading = WM_APP + 1;  // the dialog's own message

// The heading in bold 11 pt at `dpi`, from the dialog's font (or the UI font face).
void MakeHeadingFont(HWND dialog, GuideRecord& record, UINT dpi) {
  LOGFONTW lf{};
  HGDIOBJ current = reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  // WM_GETFONT gives null when the dialog uses the system font. The structure is then cleared and
  // filled from the UI font, so nothing half-read remains.
  if (!current || GetObjectW(current, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
    lf = LOGFONTW{};
    const wchar_t* face = foundation::UiFontName();
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = 5;  // ClearType
  }
  // 11 points are 110 tenths: at 96 DPI (110 * 96 + 360) / 720 = 15, at 144 DPI 22. Width 0 below
  // lets GDI choose the width that suits the height.
  lf.lfHeight = -static_cast<LONG>((110LL * dpi + 360) / 720);
  lf.lfWidth = 0;
  lf.lfWeight = 700;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  // The control doesn't own its font, so it must get the new one before the old one is deleted. If
  // the creation above fails, the old font simply stays in use.
  SendDlgItemMessageW(dialog, kGuideHeading, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (record.headingFont) DeleteObject(record.headingFont);
  record.headingFont = font;
}

// Centred on the owner, then kept inside the work area of the owner's monitor.
void PlaceOverOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT o{}, d{};
  if (!owner || !GetWindowRect(owner, &o) || !GetWindowRect(dialog, &d)) return;
  const int w = d.right - d.left, h = d.bottom - d.top;
  int left = o.left + ((o.right - o.left) - w) / 2;
  int top = o.top + ((o.bottom - o.top) - h) / 2;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi)) {
    const RECT& work = mi.rcWork;
    // std::clamp needs its low bound not above its high one, which std::max ensures when the
    // dialog is wider than the work area; its left edge then stays visible. With a work area of 0
    // to 1920 and a width of 400, a left of 1700 becomes 1520.
    left = std::clamp<int>(left, work.left, std::max<int>(work.left, work.right - w));
    top = std::clamp<int>(top, work.top, std::max<int>(work.top, work.bottom - h));
  }
  SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null until WM_INITDIALOG has stored the pointer, so callers test the result.
GuideRecord* RecordOf(HWND dialog) { return reinterpret_cast<GuideRecord*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)); }

}  // namespace

void WriteDoneMarkForGuide() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;  // the guide then shows again at the next switch
  const DWORD one = 1;
  RegSetValueExW(key, L"ModeGuideDone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
}

GuideState& Guide() {
  // Made on the first call and kept until the process ends, so the counts run on from one dialog
  // to the next.
  static GuideState state;
  return state;
}

void EnsureGuideTemplate() {
  if (plat::HasDialogResource(kGuideDialogId)) return;
  // Positions and sizes are dialog units, which scale with the dialog font. The texts are the
  // built-in ones; WM_INITDIALOG hands the dialog to LocalizeDialog.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 340, 224, L"Pellavo", 9,
                               L"맑은 고딕");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  t.Add(kChild | SS_LEFT, 10, 10, 320, 16, kGuideHeading, kDialogClassStatic, L"보기 모드가 바뀌었습니다");
  t.Add(kChild | SS_LEFT, 10, 30, 320, 12, kGuideHowBack, kDialogClassStatic, L"원래 모드로 돌아가는 방법");
  // SS_OWNERDRAW makes the control send WM_DRAWITEM to the dialog, which is where the picture gets
  // drawn.
  t.Add(kChild | SS_OWNERDRAW, 10, 46, 320, 132, kGuidePicture, kDialogClassStatic, L"");
  t.Add(kChild | SS_LEFT, 10, 184, 320, 12, kGuideShortcut, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 204, 250, 10, kGuideDontShow, kDialogClassButton, L"다시 보지 않기");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 272, 202, 58, 14, IDOK, kDialogClassButton, L"확인");
  plat::RegisterDialogResource(kGuideDialogId, t.Bytes().data(), t.Bytes().size());
}

INT_PTR ModeGuideProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* record = reinterpret_cast<GuideRecord*>(lParam);
      foundation::LocalizeDialog(dialog, kGuideDialogId);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      Guide().guideDialog = dialog;
      Guide().guideMode = record && record->explorer;
      if (record) MakeHeadingFont(dialog, *record, DpiForWindow(dialog));
      const std::wstring shortcut = ModeShortcutText();
      if (!shortcut.empty()) {
        const std::wstring line = std::wstring(Lang("ModeGuide.AlsoKey")) + L": " + shortcut;
        SetDlgItemTextW(dialog, kGuideShortcut, line.c_str());
      } else {
        ShowWindow(GetDlgItem(dialog, kGuideShortcut), SW_HIDE);
      }
      // Starts checked, so closing the dialog without touching the box counts as not wanting it
      // again.
      CheckDlgButton(dialog, kGuideDontShow, BST_CHECKED);
      PlaceOverOwner(dialog);
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells the dialog manager that the focus is already set. With TRUE it would move it
      // to the first tab stop, the check box.
      return 0;
    }
    case WM_COMMAND:
      // Esc arrives as IDCANCEL and is treated like OK. Clicks on the check box also come as
      // WM_COMMAND and must not close the dialog.
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return 0;
      [[fallthrough]];
    case WM_CLOSE:
      // The box has to be read while the dialog still exists; ShowModeGuide only sees the record.
      if (GuideRecord* record = RecordOf(dialog)) record->dontShow = IsDlgButtonChecked(dialog, kGuideDontShow) == BST_CHECKED;
      EndDialog(dialog, IDOK);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!dis || dis->CtlID != static_cast<UINT>(kGuidePicture)) return 0;
      const GuideRecord* record = RecordOf(dialog);
      DrawGuidePicture(dis->hDC, dis->rcItem, dialog, record && record->explorer);
      return TRUE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // The colour messages are among the few whose result a dialog procedure returns directly,
      // here the background brush.
      return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
    case WM_DPICHANGED:
      InvalidateRect(GetDlgItem(dialog, kGuidePicture), nullptr, TRUE);
      // The new DPI is in wParam. Posting puts the font change off until the handling of this
      // message is over.
      PostMessageW(dialog, kMsgRemakeHeading, HIWORD(wParam), 0);
      return TRUE;
    case kMsgRemakeHeading: {
      GuideRecord* record = RecordOf(dialog);
      if (!record) return TRUE;
      const int dpi = static_cast<int>(wParam);
      MakeHeadingFont(dialog, *record, dpi > 0 ? static_cast<UINT>(dpi) : DpiForWindow(dialog));
      return TRUE;
    }
    case WM_DESTROY:
      if (GuideRecord* record = RecordOf(dialog); record && record->headingFont) {
        // The child controls still exist during WM_DESTROY, so the heading lets go of the font
        // before it is deleted. The null keeps ShowModeGuide from deleting it a second time.
        SendDlgItemMessageW(dialog, kGuideHeading, WM_SETFONT, 0, FALSE);
        DeleteObject(record->headingFont);
        record->headingFont = nullptr;
      }
      return 0;
    default:
      return 0;
  }
}

bool ModeGuideOpen(AppContext&) {
  HWND open = window::Guide().guideDialog;
  // IsWindow covers a handle left in the state after its window has gone.
  return open && IsWindow(open);
}

void ShowModeGuide(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  window::GuideState& g = window::Guide();
  // 1-2.
  window::host::WindowShapeOf(ctx).modeGuideQueued = false;
  // The queued flag is cleared before this test, so an early return doesn't leave it set.
  if (attach.hostMode || (g.guideDialog && IsWindow(g.guideDialog))) return;
  // 3.
  if (IsModeGuideDone()) {
    perf::Log("uimode", "guide skipped done=1 (late)");
    return;
  }
  // 4.
  HWND owner = attach.framed ? attach.frameHwnd : window::host::Hwnd(ctx);
  // Returns without writing the done mark, so a later call can still show the guide.
  if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) {
    perf::Log("uimode", "guide skipped owner hidden");
    return;
  }
  // 5.
  ++g.guideShownCount;
  perf::Log("uimode", "guide shown mode=%s owner=%llx", attach.framed ? "explorer" : "viewer",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(owner)));
  window::EnsureGuideTemplate();
  // May live on the stack because DialogBoxParamW returns only after the dialog has ended.
  window::GuideRecord record;
  record.ctx = &ctx;
  record.explorer = attach.framed;
  const double t0 = perf::NowMs();
  const INT_PTR rc = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(window::kGuideDialogId), owner, &window::ModeGuideProc,
                                     reinterpret_cast<LPARAM>(&record));
  const double ms = perf::NowMs() - t0;
  // 6.
  g.guideDialog = nullptr;
  if (record.headingFont) {
    DeleteObject(record.headingFont);
    record.headingFont = nullptr;
  }
  if (rc == -1) {
    perf::Log("uimode", "guide FAILED err=%lu", static_cast<unsigned long>(GetLastError()));
    return;
  }
  // ModeGuideProc ends the dialog with IDOK alone, whichever way the user closes it. Another
  // result means there was no answer, so neither the mark nor the closed count changes.
  if (rc != IDOK) {
    perf::Log("uimode", "guide aborted rc=%lld", static_cast<long long>(rc));
    return;
  }
  if (record.dontShow && !regsettings::WritesSuppressed()) window::WriteDoneMarkForGuide();
  ++g.guideClosedCount;
  g.lastDontShow = record.dontShow;
  perf::Log("uimode", "guide closed dontshow=%d ms=%.0f", record.dontShow ? 1 : 0, ms);
}

}  // namespace window
