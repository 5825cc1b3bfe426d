// Reading positions per container, the start of a new source, and the capture of the
// window placement into the settings.
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "core/base/extensions.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"

namespace appwindow {
namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// The text after the last '.' when it follows the last separator, lower-cased.
std::wstring LowerExtensionOf(const std::wstring& path) { return vrellcore::LowerExtension(path); }

bool OutsideFilter(const std::wstring& ext) {
  if (vrellcore::ExtensionListContains(vrellcore::ExtensionListId::Exclude, ext)) return true;
  const vrellcore::FileKind kind = vrellcore::ClassifyExtension(ext);
  return static_cast<int>(kind) == 0 || static_cast<int>(kind) == 16;
}

}  // namespace

void BeginSource(AppContext& ctx, const std::wstring& container, bool wantResume) {
  ctx.resumeContainer = container;
  ctx.openGeneration += 1;
  // The two-page view follows the new list generation and notes its right page's path so
  // that the new list can keep it when the same file follows the shown one again.
  DualView& d = ctx.dualView;
  const bool rightValid = d.rightPage.pixels && d.rightPage.width && d.rightPage.height;
  if (d.active && d.openRightPath.empty() && rightValid && d.rightGeneration == d.listGeneration && d.rightIndex >= 0)
    d.openRightPath = ctx.fileList.PathAt(static_cast<std::uint64_t>(d.rightIndex));
  d.listGeneration = ctx.openGeneration;
  d.reenumNote = false;
  d.openTransition = ctx.hwnd && IsWindowVisible(ctx.hwnd);
  d.loggedPairIndex = -2;
  perf::Log("mode", "dual open gen=%u transition=%d held=%d", d.listGeneration, d.openTransition ? 1 : 0,
            d.openRightPath.empty() ? 0 : 1);
  ctx.pendingResumePath.clear();
  ctx.lastSavedResumeIndex = -1;
  ctx.resumeDwellIndex = -2;
  if (wantResume && ctx.settings.values.ResumePosition && !container.empty()) {
    ctx.pendingResumePath = resumedb::Load(container);
    if (!ctx.pendingResumePath.empty()) perf::Log("resume", "pending %s", Utf8(ctx.pendingResumePath).c_str());
  }
  if (ctx.hwnd && IsWindow(ctx.hwnd)) SetTimer(ctx.hwnd, kTimerResumeDwell, 2000, nullptr);
}

void SaveResumePosition(AppContext& ctx) {
  if (!ctx.settings.values.ResumePosition || ctx.resumeContainer.empty()) return;
  const int idx = ctx.currentIndex;
  if (idx < 0 || idx == ctx.lastSavedResumeIndex) return;
  const std::wstring path = ctx.fileList.PathAt(static_cast<std::uint64_t>(idx));
  if (path.empty()) return;
  if (OutsideFilter(LowerExtensionOf(path))) {
    ctx.lastSavedResumeIndex = idx;
    perf::Log("resume", "skip idx=%d (outside filter) %s", idx, Utf8(path).c_str());
    return;
  }
  resumedb::Save(ctx.resumeContainer, path);
  ctx.lastSavedResumeIndex = idx;
  perf::Log("resume", "save idx=%d rows=%zu %s", idx, static_cast<size_t>(resumedb::Count()), Utf8(path).c_str());
}

int ApplyPendingResume(AppContext* ctx, int fallbackIndex) {
  if (!ctx || ctx->pendingResumePath.empty()) return fallbackIndex;
  const std::wstring path = std::move(ctx->pendingResumePath);
  ctx->pendingResumePath.clear();
  const int idx = ctx->fileList.IndexOfPathOrMember(path);
  if (idx < 0) {
    perf::Log("resume", "restore miss %s", Utf8(path).c_str());
    return fallbackIndex;
  }
  ctx->lastSavedResumeIndex = idx;
  if (ctx->settings.values.ResumePosition) resumedb::Save(ctx->resumeContainer, path);
  perf::Log("resume", "restore idx=%d %s", idx, Utf8(path).c_str());
  if (idx > 0) {
    wchar_t text[256];
    std::swprintf(text, 256, L"%ls: %d/%zu", Lang(L"Misc.ResumeAt"), idx + 1, ctx->fileList.Count());
    Notification::Show(ctx->hwnd, text, 1500, Notification::Ordinary);
  }
  return idx;
}

bool CaptureWindowPlacement(AppContext* ctx, HWND hwnd) {
  if (!ctx || ctx->attach.hostMode || !ctx->settings.values.RememberWindowPos) return false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  bool live = false;
  if (ctx->attach.framed) {
    if (!ctx->attach.attachPlacementValid) return false;
    wp = ctx->attach.attachPlacement;
  } else if (ctx->window.fullscreen) {
    if (ctx->window.fullscreenPlacement.length != sizeof(WINDOWPLACEMENT)) return false;
    wp = ctx->window.fullscreenPlacement;
  } else {
    if (!hwnd || !GetWindowPlacement(hwnd, &wp)) return false;
    live = true;
  }
  vrellcore::SettingsValues& v = ctx->settings.values;
  constexpr UINT kRestoreToMaximized = 0x0002;  // WPF_RESTORETOMAXIMIZED
  v.WindowMaximized = wp.showCmd == SW_SHOWMAXIMIZED ||
                      (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & kRestoreToMaximized) != 0);
  RECT r = wp.rcNormalPosition;
  if (live) {
    // The layer reports the normal rectangle in screen coordinates; the settings keep
    // workspace coordinates.
    const POINT off = PrimaryWorkAreaOffset();
    r = RECT{r.left - off.x, r.top - off.y, r.right - off.x, r.bottom - off.y};
  }
  if (live && wp.showCmd == SW_SHOWNORMAL) {
    RECT windowRect{};
    if (GetWindowRect(hwnd, &windowRect) && windowRect.right > windowRect.left && windowRect.bottom > windowRect.top) {
      const POINT off = PrimaryWorkAreaOffset();
      r = RECT{windowRect.left - off.x, windowRect.top - off.y, windowRect.right - off.x, windowRect.bottom - off.y};
    }
  }
  if (r.right <= r.left || r.bottom <= r.top) return true;
  if (ctx->webtoonView.active && v.WebtoonWindowMemory && ctx->webtoonView.savedRectValid) {
    const POINT off = PrimaryWorkAreaOffset();
    v.WebtoonWindowX = r.left + off.x;
    v.WebtoonWindowY = r.top + off.y;
    v.WebtoonWindowW = r.right - r.left;
    v.WebtoonWindowH = r.bottom - r.top;
    const RECT& s = ctx->webtoonView.savedRect;
    r = RECT{s.left - off.x, s.top - off.y, s.right - off.x, s.bottom - off.y};
  }
  v.WindowX = r.left;
  v.WindowY = r.top;
  v.WindowW = r.right - r.left;
  v.WindowH = r.bottom - r.top;
  return true;
}

}  // namespace appwindow

namespace appwindow {

std::wstring CurrentImagePath(AppContext& ctx) {
  if (ctx.currentIndex >= 0) {
    std::wstring path = ctx.fileList.PathAt(static_cast<std::uint64_t>(ctx.currentIndex));
    if (!path.empty()) return path;
  }
  return ctx.docPath;
}

void BuildToneMappedBitmap(AppContext& ctx) {
  vrellcore::ImageData mapped;
  if (!ctx.shown.shownImage.ToneMapHdrPlane(mapped)) return;
  ctx.shown.shownToneMappedBitmap = ctx.gfx.context ? UploadBitmap(ctx.gfx.context.get(), mapped) : nullptr;
}

}  // namespace appwindow
