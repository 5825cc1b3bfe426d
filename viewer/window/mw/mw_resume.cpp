// Reading positions per container, the start of a new source, and the capture of the
// window placement into the settings.
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "core/base/extensions.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/resumedb.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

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
  windowhost::ResumeContainer(ctx) = container;
  windowhost::OpenGeneration(ctx) += 1;
  // The two-page view follows the new list generation and notes its right page's path so
  // that the new list can keep it when the same file follows the shown one again.
  DualView& d = windowhost::DualViewOf(ctx);
  const bool rightValid = d.rightPage.pixels && d.rightPage.width && d.rightPage.height;
  if (d.active && d.openRightPath.empty() && rightValid && d.rightGeneration == d.listGeneration && d.rightIndex >= 0)
    d.openRightPath = windowhost::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(d.rightIndex));
  d.listGeneration = windowhost::OpenGeneration(ctx);
  d.reenumNote = false;
  d.openTransition = windowhost::Hwnd(ctx) && IsWindowVisible(windowhost::Hwnd(ctx));
  d.loggedPairIndex = -2;
  perf::Log("mode", "dual open gen=%u transition=%d held=%d", d.listGeneration, d.openTransition ? 1 : 0,
            d.openRightPath.empty() ? 0 : 1);
  windowhost::PendingResumePath(ctx).clear();
  windowhost::LastSavedResumeIndex(ctx) = -1;
  windowhost::ResumeDwellIndex(ctx) = -2;
  if (wantResume && windowhost::SettingsOf(ctx).values.ResumePosition && !container.empty()) {
    windowhost::PendingResumePath(ctx) = resumedb::Load(container);
    if (!windowhost::PendingResumePath(ctx).empty())
      perf::Log("resume", "pending %s", Utf8(windowhost::PendingResumePath(ctx)).c_str());
  }
  if (windowhost::Hwnd(ctx) && IsWindow(windowhost::Hwnd(ctx)))
    SetTimer(windowhost::Hwnd(ctx), kTimerResumeDwell, 2000, nullptr);
}

void SaveResumePosition(AppContext& ctx) {
  if (!windowhost::SettingsOf(ctx).values.ResumePosition || windowhost::ResumeContainer(ctx).empty()) return;
  const int idx = windowhost::CurrentIndex(ctx);
  if (idx < 0 || idx == windowhost::LastSavedResumeIndex(ctx)) return;
  const std::wstring path = windowhost::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(idx));
  if (path.empty()) return;
  if (OutsideFilter(LowerExtensionOf(path))) {
    windowhost::LastSavedResumeIndex(ctx) = idx;
    perf::Log("resume", "skip idx=%d (outside filter) %s", idx, Utf8(path).c_str());
    return;
  }
  resumedb::Save(windowhost::ResumeContainer(ctx), path);
  windowhost::LastSavedResumeIndex(ctx) = idx;
  perf::Log("resume", "save idx=%d rows=%zu %s", idx, static_cast<size_t>(resumedb::Count()), Utf8(path).c_str());
}

int ApplyPendingResume(AppContext* ctx, int fallbackIndex) {
  if (!ctx || windowhost::PendingResumePath(*ctx).empty()) return fallbackIndex;
  const std::wstring path = std::move(windowhost::PendingResumePath(*ctx));
  windowhost::PendingResumePath(*ctx).clear();
  const int idx = windowhost::FileListOf(*ctx).IndexOfPathOrMember(path);
  if (idx < 0) {
    perf::Log("resume", "restore miss %s", Utf8(path).c_str());
    return fallbackIndex;
  }
  windowhost::LastSavedResumeIndex(*ctx) = idx;
  if (windowhost::SettingsOf(*ctx).values.ResumePosition) resumedb::Save(windowhost::ResumeContainer(*ctx), path);
  perf::Log("resume", "restore idx=%d %s", idx, Utf8(path).c_str());
  if (idx > 0) {
    wchar_t text[256];
    std::swprintf(text, 256, L"%ls: %d/%zu", Lang(L"Misc.ResumeAt"), idx + 1, windowhost::FileListOf(*ctx).Count());
    Notification::Show(windowhost::Hwnd(*ctx), text, 1500, Notification::Ordinary);
  }
  return idx;
}

bool CaptureWindowPlacement(AppContext* ctx, HWND hwnd) {
  if (!ctx || windowhost::AttachOf(*ctx).hostMode || !windowhost::SettingsOf(*ctx).values.RememberWindowPos)
    return false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  bool live = false;
  if (windowhost::AttachOf(*ctx).framed) {
    if (!windowhost::AttachOf(*ctx).attachPlacementValid) return false;
    wp = windowhost::AttachOf(*ctx).attachPlacement;
  } else if (windowhost::WindowOf(*ctx).fullscreen) {
    if (windowhost::WindowOf(*ctx).fullscreenPlacement.length != sizeof(WINDOWPLACEMENT)) return false;
    wp = windowhost::WindowOf(*ctx).fullscreenPlacement;
  } else {
    if (!hwnd || !GetWindowPlacement(hwnd, &wp)) return false;
    live = true;
  }
  vrellcore::SettingsValues& v = windowhost::SettingsOf(*ctx).values;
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
  if (windowhost::WebtoonViewOf(*ctx).active && v.WebtoonWindowMemory &&
      windowhost::WebtoonViewOf(*ctx).savedRectValid) {
    const POINT off = PrimaryWorkAreaOffset();
    v.WebtoonWindowX = r.left + off.x;
    v.WebtoonWindowY = r.top + off.y;
    v.WebtoonWindowW = r.right - r.left;
    v.WebtoonWindowH = r.bottom - r.top;
    const RECT& s = windowhost::WebtoonViewOf(*ctx).savedRect;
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
  if (windowhost::CurrentIndex(ctx) >= 0) {
    std::wstring path = windowhost::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(windowhost::CurrentIndex(ctx)));
    if (!path.empty()) return path;
  }
  return windowhost::DocPath(ctx);
}

void BuildToneMappedBitmap(AppContext& ctx) {
  GfxDevice& gfx = windowhost::GfxOf(ctx);
  ShownPicture& shown = windowhost::ShownOf(ctx);
  vrellcore::ImageData mapped;
  if (!shown.shownImage.ToneMapHdrPlane(mapped)) return;
  shown.shownToneMappedBitmap = gfx.context ? UploadBitmap(gfx.context.get(), mapped) : nullptr;
}

}  // namespace appwindow
