// The AI result: a failure is a toast; an answer goes into the one modeless, resizable result
// dialog (a header with task, model and time, the answer in a read-only box, Copy and Close),
// which a later answer reuses.
#include <cstdio>
#include <memory>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_resize.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/region/ai_client.h"
#include "viewer/region/ai_wire.h"
#include "viewer/region/region_host.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::DialogCtlColor;
using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::ai {
namespace {

constexpr int kDialogId = 209;
constexpr WORD kHeader = 3010, kAnswer = 3011, kCopy = 3012;
constexpr UINT kMsgLanguageChanged = WM_APP + 9;
// The answer box shows at most this many characters, then an ellipsis: an answer of 1024
// tokens is far shorter, and laying out a megabyte of one line would stall the window.
constexpr std::size_t kMaxShownChars = 65536;

// What the header is rebuilt from when the language changes, plus the open window; `dialog` is
// null whenever no result dialog exists.
struct DialogState {
  HWND dialog = nullptr;
  AppContext* ctx = nullptr;
  int task = 0;
  std::wstring label;
  double elapsedMs = 0;
  plat::DialogResizer sizes;
};

DialogState& S() {
  static DialogState state;
  return state;
}

// Registers the template once, on first use. Positions are dialog units: the two buttons end at
// 203 + 60 = 263 and 267 + 66 = 333, which leaves the same margin of 7 on the right as the header
// and the answer box.
void EnsureTemplate() {
  if (plat::HasDialogResource(kDialogId)) return;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER, 0, 0, 340, 240,
                               L"AI Result", 9, L"Segoe UI");
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  t.Add(kChild | SS_LEFT, 7, 7, 326, 10, kHeader, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER, 7, 21, 326, 190,
        kAnswer, kDialogClassEdit, L"");
  t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 203, 219, 60, 14, kCopy, kDialogClassButton, L"Copy");
  // Close carries IDCANCEL, the id the dialog manager also sends for Escape, so both take the same
  // path in ResultDialogProc.
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 267, 219, 66, 14, IDCANCEL, kDialogClassButton, L"Close");
  plat::RegisterDialogResource(kDialogId, t.Bytes().data(), t.Bytes().size());
}

void CopyAnswer(HWND dialog) {
  // Read back from the box, so the copy has the CR LF line ends and, for a very long answer, the
  // cut and ellipsis of what is shown.
  const std::wstring text = plat::DialogItemText(dialog, kAnswer);
  AppContext* ctx = S().ctx;
  if (!ctx) return;
  const bool ok = region::host::CopyText(*ctx, text);
  Notification::Show(region::host::Window(*ctx), Lang(ok ? "Ai.CopyDone" : "Exif.ClipboardFailed"), 1500,
                     Notification::Ordinary);
}

// Handlers use the `dialog` parameter rather than the stored handle, because messages already
// arrive while CreateDialogParamW runs and OnRequestDone stores the handle only after it returns.
INT_PTR ResultDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState& s = S();
  switch (msg) {
    case WM_INITDIALOG: {
      foundation::LocalizeDialog(dialog, kDialogId);
      s.sizes.Start(dialog);
      return TRUE;
    }
    case WM_SIZE:
      // A minimised window has no useful client size, so the layout waits until it is restored.
      if (wParam != SIZE_MINIMIZED) LayoutResultDialog(dialog);
      return TRUE;
    case WM_GETMINMAXINFO:
      s.sizes.Limit(lParam);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // With the handle cleared, the next answer creates a fresh window instead of writing to a
      // destroyed one.
      if (s.dialog == dialog) s.dialog = nullptr;
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: DestroyWindow(dialog); return TRUE;
        case kCopy: CopyAnswer(dialog); return TRUE;
        default: return FALSE;
      }
    case kMsgLanguageChanged:
      foundation::LocalizeDialog(dialog, kDialogId);
      // The header holds a translated task label, so it is composed again; the answer keeps the
      // language it came in.
      UpdateResultHeader(dialog);
      return TRUE;
    default: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  }
}

}  // namespace

std::wstring ResultHeaderText(int task, const std::wstring& model, double elapsedMs) {
  const wchar_t* label = Lang(task == 1 ? "Ai.TaskExtract" : task == 2 ? "Ai.TaskTranslate" : "Ai.TaskDescribe");
  char seconds[32];
  // One decimal after rounding: 1260 ms becomes "1.3s".
  std::snprintf(seconds, sizeof seconds, "%.1fs", elapsedMs / 1000.0);
  return std::wstring(label) + L"  \u00B7  " + model + L"  \u00B7  " + plat::Utf8ToWide(seconds);
}

void UpdateResultHeader(HWND dialog) {
  const DialogState& s = S();
  SetDlgItemTextW(dialog, kHeader, ResultHeaderText(s.task, s.label, s.elapsedMs).c_str());
}

void LayoutResultDialog(HWND dialog) {
  int dx = 0, dy = 0;
  // Without a reported change the controls stay put; dx and dy are the growth, each applied as a
  // shift or as added size.
  if (!S().sizes.Grown(dialog, dx, dy)) return;
  using plat::DialogResizer;
  DialogResizer::MoveItem(dialog, kHeader, 0, 0, dx, 0);
  DialogResizer::MoveItem(dialog, kAnswer, 0, 0, dx, dy);
  DialogResizer::MoveItem(dialog, kCopy, dx, dy, 0, 0);
  DialogResizer::MoveItem(dialog, IDCANCEL, dx, dy, 0, 0);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HWND ResultDialogWindow() { return S().dialog; }

void OnRequestDone(AppContext& ctx, RequestResult* record) {
  if (!record) return;
  // Ownership passes to this call, so the record is freed on each return path below.
  std::unique_ptr<RequestResult> result(record);
  perf::Log("regionai", "done task=%s ok=%d elapsed=%.0fms chars=%zu", TaskName(result->task), result->ok ? 1 : 0,
            result->elapsedMs, result->text.size());
  HWND main = region::host::Window(ctx);
  if (!result->ok) {
    // A failure carries its error text; a record without one has nothing to show.
    if (!result->text.empty()) Notification::Show(main, result->text.c_str(), 4500, Notification::Ordinary);
    return;
  }
  Notification::Show(main, Lang("Ai.DoneToast"), 1200, Notification::Ordinary);
  DialogState& s = S();
  s.ctx = &ctx;
  s.task = result->task;
  s.label = result->label;
  s.elapsedMs = result->elapsedMs;
  if (!s.dialog) {
    EnsureTemplate();
    // `main` becomes the owner: the dialog stays above it and is destroyed with it. If creation
    // fails the handle stays null and the next answer tries again.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), main, &ResultDialogProc, 0);
    if (!dialog) return;
    s.dialog = dialog;
  }
  UpdateResultHeader(s.dialog);
  // A multiline edit control breaks lines at CR LF, and InterpretReply joins blocks with a bare
  // LF.
  std::wstring shown = ToCrLf(result->text);
  if (shown.size() > kMaxShownChars) {
    shown.resize(kMaxShownChars);
    shown += L'\u2026';
  }
  SetDlgItemTextW(s.dialog, kAnswer, shown.c_str());
  // The template has no WS_VISIBLE, so a new window appears only now, with its text in place.
  ShowWindow(s.dialog, SW_SHOW);
  SetForegroundWindow(s.dialog);
  perf::Log("regionai", "result-dialog show task=%d chars=%zu", result->task, result->text.size());
}

}  // namespace region::ai
