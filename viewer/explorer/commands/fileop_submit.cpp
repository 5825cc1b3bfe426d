// The one entry through which the pane hands a delete, copy or move to the file-operation
// worker and records it as the running operation; and the operation's progress window, which
// the pane brings to the front whenever something is refused because the operation runs.
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

namespace {

constexpr wchar_t kProgressClass[] = L"OperationStatusWindow";
constexpr UINT_PTR kProgressShowTimer = 1;
constexpr int kCancelButton = 2;

// What the progress window keeps, in its own user data from creation to WM_NCDESTROY: the kind
// of operation it shows and when its text was last written.
struct ProgressFacts {
  int kind = 0;
  double shownMs = 0;
};

ProgressFacts* FactsOf(HWND hwnd) { return reinterpret_cast<ProgressFacts*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void ShowProgressText(HWND hwnd, std::uint64_t done, std::uint64_t total) {
  const std::wstring text = std::wstring(Lang("Explorer.FileOpBusy")) + L" (" + std::to_wstring(done) + L"/" +
                            std::to_wstring(total) + L")";
  SetWindowTextW(hwnd, text.c_str());
}

}  // namespace

const char* FileOpKindName(int kind) {
  switch (kind) {
    case 0: return "delete";
    case 1: return "copy";
    case 2: return "move";
    default: return "?";
  }
}

namespace {

std::uint64_t WallClockFileTime() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return static_cast<std::uint64_t>(ticks) + 116444736000000000ull;
}

// The window that owns the operation's dialogs: the frame while the viewer is framed.
HWND OwnerWindow(AppContext* ctx) {
  PaneState& pane = Pane();
  if (!ctx) return pane.frameWindow;
  if (*explorer::host::Link(*ctx).framed) return pane.frameWindow;
  return explorer::host::ViewerWindow(*ctx);
}

// Every job waits this long first when the test hook asks for it.
std::uint32_t TestDelayMs() {
  if (!plat::TestHooksOn()) return 0;
  const char* text = foundation::HookText(foundation::Hook::FileopDelayMs);
  if (!text || !*text) return 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end) return 0;
  return static_cast<std::uint32_t>(v > 60000 ? 60000 : v);
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kProgressShowTimer) {
        KillTimer(hwnd, kProgressShowTimer);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        perf::Log("fileop", "progress window shown");
        return 0;
      }
      break;
    case commands::kProgressMessage: {
      // Taking the figures lets the worker post again; the text follows at most ten times a
      // second, and not at all while the window is still hidden.
      std::uint64_t done = 0, total = 0;
      commands::Worker::Instance().TakeProgress(&done, &total);
      const double now = perf::NowMs();
      ProgressFacts* facts = FactsOf(hwnd);
      if (facts && IsWindowVisible(hwnd) && now - facts->shownMs >= 100) {
        facts->shownMs = now;
        ShowProgressText(hwnd, done, total);
      }
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancelButton) {
        commands::Worker::Instance().Cancel();
        const ProgressFacts* facts = FactsOf(hwnd);
        perf::Log("fileop", "progress cancel kind=%s", FileOpKindName(facts ? facts->kind : 0));
        return 0;
      }
      break;
    case WM_CLOSE:
      // The operation finishes what it started; closing the window only hides it.
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_NCDESTROY:
      delete FactsOf(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (Pane().fileOpProgress == hwnd) Pane().fileOpProgress = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void OpenProgressWindow(int kind, std::size_t total) {
  CloseProgressWindow();
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ProgressProc;
    wc.lpszClassName = kProgressClass;
    // The body is a dialog's face behind the Cancel button; without a brush it is never painted.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  HWND& progress = Pane().fileOpProgress;
  // Sizes at 96 DPI, scaled to the frame's.
  const int dpi = static_cast<int>(GetDpiForWindow(Pane().frameWindow));
  const auto px = [dpi](int at96) { return MulDiv(at96, dpi > 0 ? dpi : 96, 96); };
  progress = CreateWindowExW(WS_EX_TOOLWINDOW, kProgressClass, L"", WS_POPUPWINDOW | WS_CAPTION, 0, 0, px(360), px(120),
                             Pane().frameWindow, nullptr, nullptr, nullptr);
  if (progress) {
    auto* facts = new ProgressFacts;
    facts->kind = kind;
    SetWindowLongPtrW(progress, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(facts));
    ShowProgressText(progress, 0, total);
    CreateWindowExW(0, L"BUTTON", Lang("Common.Cancel"), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, px(250),
                    px(70), px(90), px(28), progress, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelButton)),
                    nullptr, nullptr);
    SetTimer(progress, kProgressShowTimer, kProgressShowMs, nullptr);
  }
  commands::Worker::Instance().SetProgressWindow(progress);
  perf::Log("fileop", "progress window kind=%s n=%zu hwnd=%p", FileOpKindName(kind), total, static_cast<void*>(progress));
}

void OnProgressTimer() {
  if (const HWND progress = Pane().fileOpProgress) ProgressProc(progress, WM_TIMER, kProgressShowTimer, 0);
}

void CloseProgressWindow() {
  commands::Worker::Instance().SetProgressWindow(nullptr);
  HWND& progress = Pane().fileOpProgress;
  if (progress) DestroyWindow(progress);
  progress = nullptr;
}

HWND ProgressWindow() { return Pane().fileOpProgress; }

bool SubmitFileOperation(AppContext& ctx, commands::Request&& request, int originTag, bool isMove, bool permanent,
                         std::wstring&& displayedNewPath) {
  PaneState& pane = Pane();
  CancelTreeLabelEdit(ctx, originTag == 3 ? "drop" : "fileop");
  request.ownerWindow = OwnerWindow(&ctx);
  request.originTag = static_cast<std::uint32_t>(originTag);
  if (request.kind == 0) request.warnPermanentDelete = !permanent;
  const std::size_t n = request.sources.size() + request.renameSources.size();
  const std::size_t same = request.renameSources.size();
  const std::wstring target = request.targetFolder;
  const int kind = request.kind;
  commands::Worker& worker = commands::Worker::Instance();
  worker.SetNotifyWindow(pane.frameWindow);
  if (const std::uint32_t delay = TestDelayMs()) worker.SetTestDelay(delay);
  const std::uint64_t wallStart = WallClockFileTime();
  if (!worker.Submit(std::move(request))) {
    perf::Log("fileop", "post refused (worker busy) kind=%s n=%zu", FileOpKindName(kind), n);
    PaneToast("Explorer.FileOpBusy");
    RaiseShellOperationWindow();
    return false;
  }
  FileOpContext& op = pane.fileOpContext;
  if (originTag != 4) {
    op = FileOpContext{};
    op.startMs = perf::NowMs();
    op.startFileTime = wallStart;
  }
  op.active = true;
  op.tag = originTag;
  op.kind = kind;
  op.destFolder = target;
  op.locationAtStart = pane.loc;
  op.isMove = isMove;
  op.permanent = permanent;
  op.displayedNewPath = std::move(displayedNewPath);
  op.sameFolderCount = same;
  pane.fileOpBusy = true;
  pane.fileOpLast = std::string(FileOpKindName(kind)) + ":running";
  perf::Log("fileop", "start kind=%s n=%zu same=%zu dest=%ls loc=%ls tag=%d", FileOpKindName(kind), n, same, target.c_str(),
            pane.loc.c_str(), originTag);
  if (originTag != 4 || !pane.fileOpProgress) OpenProgressWindow(kind, n);
  if (pane.frameWindow && *explorer::host::Link(ctx).framed) RefreshFrameChrome();
  return true;
}

HWND FindShellOperationWindow(DWORD threadId) {
  struct Search {
    DWORD threadId;
    DWORD pid;
    HWND found = nullptr;
  } search{threadId, GetCurrentProcessId()};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        const DWORD tid = GetWindowThreadProcessId(w, &pid);
        if (pid != s->pid || !IsWindowVisible(w) || IsIconic(w)) return TRUE;
        if (!(s->threadId != 0 && tid == s->threadId)) {
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          if (std::wstring(cls) != kProgressClass) return TRUE;
        }
        RECT r{};
        if (!GetWindowRect(w, &r) || r.right <= r.left || r.bottom <= r.top) return TRUE;
        // Off every screen: nothing to bring forward.
        if (!MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void RaiseShellOperationWindow() {
  PaneState& pane = Pane();
  if (!pane.fileOpBusy) {
    if (commands::BatchRunning() && pane.ctx) commands::RaiseBusyUndoBatch(*pane.ctx);
    return;
  }
  if (!pane.frameWindow) return;
  const HWND w = FindShellOperationWindow(0);
  if (!w) {
    perf::Log("fileop", "raise shellwin none");
    return;
  }
  const HWND owner = OwnerWindow(pane.ctx);
  if (owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
    SetWindowPos(owner, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    pane.topmostDropped = true;
  }
  SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  FLASHWINFO flash{sizeof(FLASHWINFO), w, FLASHW_ALL, 3, 0};
  FlashWindowEx(&flash);
  perf::Log("fileop", "raise shellwin hwnd=%p topmostDropped=%d", static_cast<void*>(w), pane.topmostDropped ? 1 : 0);
}

void RestoreTopmostAfterShellWindow(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.topmostDropped) return;
  pane.topmostDropped = false;
  const HWND owner = OwnerWindow(&ctx);
  const int onTop = explorer::host::Settings(ctx).alwaysOnTop;
  const bool top = onTop == 1 || (onTop == 2 && explorer::host::Fullscreen(ctx));
  if (owner) SetWindowPos(owner, top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  perf::Log("fileop", "raise shellwin topmost restored");
}

}  // namespace explorer
