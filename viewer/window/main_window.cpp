// The main window "PellavoStd": its class, creation and message procedure.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"
#include "viewer/window/password_request.h"

namespace appwindow {
namespace {

constexpr wchar_t kClassName[] = L"PellavoStd";
constexpr UINT kMsgEngineWake = WM_APP + 1;
constexpr UINT kMsgPasswordRequest = WM_APP + 4;
constexpr UINT kMsgForwardedOpen = WM_APP + 8;
constexpr UINT_PTR kWelcomeTimer = 103;
constexpr DWORD kHandOverMagic = 1;
constexpr DWORD kMaxHandOverBytes = 65536;

std::atomic<bool> g_wakePosted{false};

AppContext* ContextOf(HWND hwnd) { return reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

std::string ExecutableOfProcess(DWORD pid) {
  char buf[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// The drain of the engine's events comes with the engine's event ring; here it only
// re-arms the wake-up so the next batch posts again.
LRESULT DrainEngineEvents(AppContext&) {
  g_wakePosted.store(false);
  return 0;
}

// Answers from the passwords remembered for this run; asking the user comes with the
// password dialog of the archive road.
bool PromptArchivePassword(HWND, std::map<std::wstring, std::wstring>& remembered, PasswordRequest& request) {
  if (!request.archivePath || !request.password) return false;
  if (request.attempt == 0) {
    const auto it = remembered.find(*request.archivePath);
    if (it != remembered.end()) {
      *request.password = it->second;
      return true;
    }
  }
  return false;
}

void OnForwardedOpen(AppContext* ctx, HWND hwnd, LPARAM lParam) {
  auto* heap = reinterpret_cast<std::wstring*>(lParam);
  if (!heap) return;
  const std::wstring path = std::move(*heap);
  delete heap;
  if (!ctx || path.empty()) return;
  HWND top = ctx->framed && ctx->frameHwnd ? ctx->frameHwnd : hwnd;
  if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
  SetForegroundWindow(top);
  perf::Log("shell", "forwarded-open %s", plat::WideToUtf8(path).c_str());
  OpenFile(*ctx, path);
}

void OnWelcomeTimer(AppContext& ctx, HWND hwnd) {
  const bool showing = ctx.settings.values.ShowWelcomeMsg && ctx.docPath.empty() && ctx.currentIndex < 0;
  if (showing) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (ctx.welcome.animating) {
    KillTimer(hwnd, kWelcomeTimer);
    ctx.welcome.animating = false;
    ctx.welcome.hover = false;
    ctx.welcome.phase = 0;
  }
}

LRESULT HandleMainWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  AppContext* ctx = ContextOf(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      auto* created = static_cast<AppContext*>(cs->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
      if (created) {
        created->hwnd = hwnd;
        created->dpi = static_cast<int>(GetDpiForWindow(hwnd));
        created->controlBar.hiddenSetting = &created->settings.values.ControlBarHidden;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      if (ctx) ctx->gfx.RenderFrame(nullptr, ctx);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      if (ctx) {
        ctx->gfx.ResizeBuffers(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_COPYDATA:
      return HandleCopyData(ctx, hwnd, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_ENDSESSION:
      if (wParam && ctx && !ctx->hostMode && ctx->settings.savedValid) ctx->settings.Save();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == kWelcomeTimer && ctx) {
        OnWelcomeTimer(*ctx, hwnd);
        return 0;
      }
      break;
    case kMsgEngineWake:
      return ctx ? DrainEngineEvents(*ctx) : 0;
    case kMsgPasswordRequest: {
      auto* request = reinterpret_cast<PasswordRequest*>(lParam);
      if (!ctx || !request) return 0;
      return PromptArchivePassword(hwnd, ctx->archivePasswords, *request) ? 1 : 0;
    }
    case kMsgForwardedOpen:
      OnForwardedOpen(ctx, hwnd, lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A record posted with a heap string is freed by this when the post never arrives.
void DeleteForwardedPath(UINT, WPARAM, LPARAM lParam) { delete reinterpret_cast<std::wstring*>(lParam); }

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(32, 32, 32));
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0;
}

HWND CreateMainWindow(HINSTANCE instance, AppContext* ctx) {
  const int dpi = 96;
  const int defaultSide = MulDiv(800, dpi, 96);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  int width = std::max(MulDiv(320, dpi, 96), std::min<int>(screenW - work.left, defaultSide));
  int height = std::max(MulDiv(240, dpi, 96), std::min<int>(screenH - work.top, defaultSide));
  int left = work.left + (screenW - work.left - width) / 2;
  int top = work.top + (screenH - work.top - height) / 2;
  const vrellcore::SettingsValues& v = ctx->settings.values;
  if (v.RememberWindowPos && v.WindowW > 0 && v.WindowH > 0) {
    left = v.WindowX;
    top = v.WindowY;
    width = v.WindowW;
    height = v.WindowH;
  }
  return CreateWindowExW(0, kClassName, Lang(L"App.Title"),
                         WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, left, top, width,
                         height, nullptr, nullptr, instance, ctx);
}

LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return HandleMainWindowMessage(hwnd, msg, wParam, lParam);
}

void PostEngineWake(void* hwnd) {
  if (!g_wakePosted.exchange(true)) {
    if (!PostMessageW(static_cast<HWND>(hwnd), kMsgEngineWake, 0, 0)) g_wakePosted.store(false);
  }
}

LRESULT HandleCopyData(AppContext* ctx, HWND hwnd, HWND sender, const COPYDATASTRUCT* cds) {
  if (!ctx || !cds) return 0;
  // Trust only a window of a process running this very program.
  DWORD pid = 0;
  if (!sender || !GetWindowThreadProcessId(sender, &pid) || pid == 0) return 0;
  const std::string own = ExecutableOfProcess(static_cast<DWORD>(getpid()));
  const std::string theirs = ExecutableOfProcess(pid);
  if (own.empty() || theirs != own) return 0;
  if (cds->dwData != kHandOverMagic || !cds->lpData) return 0;
  if (cds->cbData < 1 || cds->cbData > kMaxHandOverBytes || cds->cbData % 2 != 0) return 0;
  const auto* units = static_cast<const char16_t*>(cds->lpData);
  const size_t count = cds->cbData / 2;
  if (units[count - 1] != u'\0') return 0;
  std::u16string_view text(units, count - 1);
  text = text.substr(0, text.find(u'\0'));  // the path ends at its first NUL
  auto* path = new std::wstring(plat::Utf16ToWide(text));
  perf::Log("shell", "copydata recv forwarded-open len=%zu", path->size());
  if (!plat::PostMessageWithDeleter(hwnd, kMsgForwardedOpen, 0, reinterpret_cast<LPARAM>(path), DeleteForwardedPath)) {
    delete path;
    return 0;
  }
  return 1;
}

}  // namespace appwindow
