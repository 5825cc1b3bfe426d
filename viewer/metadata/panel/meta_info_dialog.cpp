// The modeless metadata information dialog: summary or full dump in a read-only text box,
// the filter of the dump, the two copy buttons, and its sizing.
#include <string>

#include "core/base/perf_log.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_resize.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_info.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace metadata {

using foundation::DialogCtlColor;
using foundation::Lang;
using views::Notification;

namespace {

constexpr int kDialogId = 207;
constexpr WORD kText = 2800, kCopyAll = 2801, kCopyExif = 2802, kMode = 2803, kFilter = 2804;
constexpr UINT kMsgLanguageChanged = WM_APP + 9;

// One dialog exists at most, and this record outlives its window: a dialog closed in full mode
// opens in full mode again. `ctx` is borrowed, set by Open and FollowNavigation; `dialog` is
// non-null only while the window lives.
struct DialogState {
  HWND dialog = nullptr;
  AppContext* ctx = nullptr;
  bool fullMode = false;
  plat::DialogResizer sizes;
};

DialogState& S() {
  static DialogState state;
  return state;
}

// The template is built once; later calls return at the first test. Places and sizes are dialog
// units with a margin of 7: the last button starts at 327 and is 66 wide, so it ends at 393 of
// 400.
void EnsureTemplate() {
  if (plat::HasDialogResource(kDialogId)) return;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER, 0, 0, 400, 312,
                               L"Metadata Information", 9, L"Segoe UI");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  // The mode button starts without a text because UpdateModeControls sets it.
  t.Add(kChild | BS_PUSHBUTTON, 7, 7, 84, 14, kMode, kDialogClassButton, L"");
  t.Add(kChild | ES_AUTOHSCROLL | WS_BORDER, 95, 7, 298, 14, kFilter, kDialogClassEdit, L"");
  t.Add(kChild | ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL | WS_BORDER, 7, 25, 386, 260, kText,
        kDialogClassEdit, L"");
  t.Add(kChild | BS_PUSHBUTTON, 131, 291, 104, 14, kCopyExif, kDialogClassButton, L"Copy EXIF");
  t.Add(kChild | BS_PUSHBUTTON, 239, 291, 84, 14, kCopyAll, kDialogClassButton, L"Copy all");
  t.Add(kChild | BS_DEFPUSHBUTTON, 327, 291, 66, 14, IDCANCEL, kDialogClassButton, L"Close");
  plat::RegisterDialogResource(kDialogId, t.Bytes().data(), t.Bytes().size());
}

// Rebuilds the whole text for the current mode. In full mode the dump stays loaded, so a keystroke
// in the filter only filters again and does not read the file.
void RefreshText(HWND dialog, AppContext& ctx) {
  std::wstring text;
  if (S().fullMode) {
    wchar_t filter[256] = {};
    // At most 255 characters of the filter are used; the last place holds the terminator.
    GetDlgItemTextW(dialog, kFilter, filter, 256);
    text = FullText(ctx, filter);
  } else {
    text = SummaryText(ctx);
  }
  SetDlgItemTextW(dialog, kText, text.c_str());
}

// The button names the mode a click leads to, not the current one. The filter is only hidden in
// summary mode, so its text is still there when full mode returns.
void UpdateModeControls(HWND dialog) {
  const bool full = S().fullMode;
  SetDlgItemTextW(dialog, kMode, Lang(full ? L"Exif.MetaModeSummary" : L"Exif.MetaModeFull"));
  HWND filter = GetDlgItem(dialog, kFilter);
  ShowWindow(filter, full ? SW_SHOW : SW_HIDE);
  SendMessageW(filter, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Lang(L"Exif.MetaFilterHint")));
}

void OnResize(HWND dialog) {
  int dw = 0, dh = 0;
  if (!S().sizes.Grown(dialog, dw, dh)) return;
  using plat::DialogResizer;
  // The filter box only widens, the text box grows both ways, and the three lower buttons keep
  // their size and follow the bottom right corner.
  DialogResizer::MoveItem(dialog, kFilter, 0, 0, dw, 0);
  DialogResizer::MoveItem(dialog, kText, 0, 0, dw, dh);
  for (const int id : {static_cast<int>(kCopyExif), static_cast<int>(kCopyAll), IDCANCEL})
    DialogResizer::MoveItem(dialog, id, dw, dh, 0, 0);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Toast(const wchar_t* key) {
  if (S().ctx && S().ctx->hwnd) Notification::Show(S().ctx->hwnd, Lang(key), 1500, Notification::Ordinary);
}

// Copies what the text box shows: in full mode with a filter set, only the filtered text.
void CopyAll(HWND dialog) {
  const std::wstring text = plat::DialogItemText(dialog, kText);
  Toast(commands::CopyTextToClipboard(dialog, text) ? L"Exif.MetaCopyAllDone" : L"Exif.ClipboardFailed");
}

// Works from the panel's export, whatever mode or filter the dialog shows. With nothing to export
// it ends without a toast and leaves the clipboard as it was.
void CopyExif(HWND dialog) {
  AppContext* ctx = S().ctx;
  if (!ctx) return;
  if (commands::CopyExifText(*ctx, "meta-copy")) return;  // refused, with its own toast
  std::wstring text;
  if (!ctx->exifPanel.FormatAsText(text) || text.empty()) return;
  Toast(commands::CopyTextToClipboard(dialog, text) ? L"Exif.MetaCopyExifDone" : L"Exif.ClipboardFailed");
}

INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState& s = S();
  switch (msg) {
    case WM_INITDIALOG: {
      foundation::LocalizeDialog(dialog, kDialogId);
      UpdateModeControls(dialog);
      s.sizes.Start(dialog);
      return TRUE;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) OnResize(dialog);
      return TRUE;
    case WM_GETMINMAXINFO:
      s.sizes.Limit(lParam);
      return TRUE;
    case WM_CLOSE:
      // The dialog is modeless, so it ends with DestroyWindow; EndDialog is for modal ones.
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // From here DialogWindow answers null and the next Open creates a new window.
      if (s.dialog == dialog) s.dialog = nullptr;
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: DestroyWindow(dialog); return TRUE;
        case kCopyAll: CopyAll(dialog); return TRUE;
        case kCopyExif: CopyExif(dialog); return TRUE;
        case kMode:
          s.fullMode = !s.fullMode;
          UpdateModeControls(dialog);
          if (s.ctx) RefreshText(dialog, *s.ctx);
          perf::Log("exif-panel", "metainfo mode=%s", s.fullMode ? "full" : "summary");
          return TRUE;
        case kFilter:
          // The summary does not depend on the filter, so changes of it matter in full mode only.
          if (HIWORD(wParam) == EN_CHANGE && s.fullMode && s.ctx) RefreshText(dialog, *s.ctx);
          return TRUE;
        default: return FALSE;
      }
    case kMsgLanguageChanged:
      foundation::LocalizeDialog(dialog, kDialogId);
      UpdateModeControls(dialog);
      // The text holds translated labels too, so it is built again; the loaded dump is reused.
      if (s.ctx) RefreshText(dialog, *s.ctx);
      return TRUE;
    // For the control colour messages a dialog procedure returns the brush itself, not TRUE.
    default: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  }
}

}  // namespace

HWND DialogWindow() { return S().dialog; }

// Forgetting the dump first makes opening the dialog again on the same entry read the file anew. A
// panel without text switches to full mode, and nothing here switches back. An existing window is
// refreshed and brought to the front instead of creating a second one.
void Open(AppContext& ctx) {
  DialogState& s = S();
  s.ctx = &ctx;
  ForgetDump();
  std::wstring panelText;
  if (!s.fullMode && !ctx.exifPanel.FormatAsText(panelText)) s.fullMode = true;
  if (s.dialog) {
    UpdateModeControls(s.dialog);
    RefreshText(s.dialog, ctx);
    SetForegroundWindow(s.dialog);
    return;
  }
  EnsureTemplate();
  // WM_INITDIALOG runs inside this call, before `s.dialog` is set, so the text is filled in
  // afterwards, while the window is still hidden.
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), ctx.hwnd, &DialogProc, 0);
  if (!dialog) return;
  s.dialog = dialog;
  RefreshText(dialog, ctx);
  ShowWindow(dialog, SW_SHOW);
  perf::Log("exif-panel", "metainfo-dialog open");
}

// Keeps the mode the user chose, even when the new entry has no panel text. Without a window it
// returns before anything is read.
void FollowNavigation(AppContext& ctx) {
  DialogState& s = S();
  if (!s.dialog) return;
  s.ctx = &ctx;
  ForgetDump();
  UpdateModeControls(s.dialog);
  RefreshText(s.dialog, ctx);
}

}  // namespace metadata
