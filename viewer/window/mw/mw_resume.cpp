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

using app::AppContext;
using foundation::Lang;
using foundation::PrimaryWorkAreaOffset;
using render::GfxDevice;
using render::ShownPicture;
using render::UploadBitmap;

namespace window {

using views::DualView;
using views::Notification;

namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// The text after the last '.' when it follows the last separator, lower-cased.
std::wstring LowerExtensionOf(const std::wstring& path) { return vrellcore::LowerExtension(path); }

// The exclude list is asked first, so an extension on it is outside whatever its kind; otherwise
// kinds 0 and 16 are outside.
bool OutsideFilter(const std::wstring& ext) {
  if (vrellcore::ExtensionListContains(vrellcore::ExtensionListId::Exclude, ext)) return true;
  const vrellcore::FileKind kind = vrellcore::ClassifyExtension(ext);
  return static_cast<int>(kind) == 0 || static_cast<int>(kind) == 16;
}

}  // namespace

// Resets the per-source state for a newly opened container. Raising the open generation is what
// lets the adjacent and re-enumeration timers notice that their queued work belongs to an earlier
// source and drop it.
void BeginSource(AppContext& ctx, const std::wstring& container, bool wantResume) {
  window::host::ResumeContainer(ctx) = container;
  window::host::OpenGeneration(ctx) += 1;
  // The two-page view follows the new list generation and notes its right page's path so
  // that the new list can keep it when the same file follows the shown one again.
  DualView& d = window::host::DualViewOf(ctx);
  // The right page's path must be looked up before listGeneration is overwritten below: the test
  // accepts rightIndex only while it belongs to the list generation the view last followed. A path
  // already held is kept.
  const bool rightValid = d.rightPage.pixels && d.rightPage.width && d.rightPage.height;
  if (d.active && d.openRightPath.empty() && rightValid && d.rightGeneration == d.listGeneration && d.rightIndex >= 0)
    d.openRightPath = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(d.rightIndex));
  d.listGeneration = window::host::OpenGeneration(ctx);
  d.reenumNote = false;
  d.openTransition = window::host::Hwnd(ctx) && IsWindowVisible(window::host::Hwnd(ctx));
  d.loggedPairIndex = -2;
  perf::Log("mode", "dual open gen=%u transition=%d held=%d", d.listGeneration, d.openTransition ? 1 : 0,
            d.openRightPath.empty() ? 0 : 1);
  window::host::PendingResumePath(ctx).clear();
  // SaveResumePosition rejects negative indexes, so -1 matches no row and the first save for this
  // source is not skipped as a duplicate.
  window::host::LastSavedResumeIndex(ctx) = -1;
  // No row has this index, so the first dwell tick only records the current one and a save needs a
  // second tick on it.
  window::host::ResumeDwellIndex(ctx) = -2;
  if (wantResume && window::host::SettingsOf(ctx).values.ResumePosition && !container.empty()) {
    window::host::PendingResumePath(ctx) = foundation::resumedb::Load(container);
    if (!window::host::PendingResumePath(ctx).empty())
      perf::Log("resume", "pending %s", Utf8(window::host::PendingResumePath(ctx)).c_str());
  }
  // Setting a timer that already runs under this id restarts its 2000 ms period, so time spent in
  // the previous source does not count.
  if (window::host::Hwnd(ctx) && IsWindow(window::host::Hwnd(ctx)))
    SetTimer(window::host::Hwnd(ctx), kTimerResumeDwell, 2000, nullptr);
}

// Stores the current file as the container's reading position. It does nothing without a
// container, a current row or a path, and writes a given index once in a row, so the repeating
// dwell timer does not save the same page again and again.
void SaveResumePosition(AppContext& ctx) {
  if (!window::host::SettingsOf(ctx).values.ResumePosition || window::host::ResumeContainer(ctx).empty()) return;
  const int idx = window::host::CurrentIndex(ctx);
  if (idx < 0 || idx == window::host::LastSavedResumeIndex(ctx)) return;
  const std::wstring path = window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(idx));
  if (path.empty()) return;
  if (OutsideFilter(LowerExtensionOf(path))) {
    // Marked as saved although nothing was stored, so that later dwell ticks on this file stop at
    // the duplicate test instead of logging the skip each time.
    window::host::LastSavedResumeIndex(ctx) = idx;
    perf::Log("resume", "skip idx=%d (outside filter) %s", idx, Utf8(path).c_str());
    return;
  }
  foundation::resumedb::Save(window::host::ResumeContainer(ctx), path);
  window::host::LastSavedResumeIndex(ctx) = idx;
  perf::Log("resume", "save idx=%d rows=%zu %s", idx, static_cast<size_t>(foundation::resumedb::Count()),
            Utf8(path).c_str());
}

// Turns the path left by BeginSource into an index of the list. The path is used up by the first
// call, found or not, so a later call returns fallbackIndex.
int ApplyPendingResume(AppContext* ctx, int fallbackIndex) {
  if (!ctx || window::host::PendingResumePath(*ctx).empty()) return fallbackIndex;
  const std::wstring path = std::move(window::host::PendingResumePath(*ctx));
  window::host::PendingResumePath(*ctx).clear();
  const int idx = window::host::FileListOf(*ctx).IndexOfPathOrMember(path);
  if (idx < 0) {
    perf::Log("resume", "restore miss %s", Utf8(path).c_str());
    return fallbackIndex;
  }
  window::host::LastSavedResumeIndex(*ctx) = idx;
  // The setting is tested again because it may have been switched off since BeginSource loaded the
  // path.
  if (window::host::SettingsOf(*ctx).values.ResumePosition)
    foundation::resumedb::Save(window::host::ResumeContainer(*ctx), path);
  perf::Log("resume", "restore idx=%d %s", idx, Utf8(path).c_str());
  // The first row gets no message, since that is where the list starts anyway. Index 4 of 20 files
  // is shown as 5/20.
  if (idx > 0) {
    wchar_t text[256];
    std::swprintf(text, 256, L"%ls: %d/%zu", Lang(L"Misc.ResumeAt"), idx + 1, window::host::FileListOf(*ctx).Count());
    Notification::Show(window::host::Hwnd(*ctx), text, 1500, Notification::Ordinary);
  }
  return idx;
}

// Copies the placement into the settings values and returns false when there is nothing usable to
// copy. While the window is framed or fullscreen its live rectangle is not the normal one, so the
// placement kept from before is used instead.
bool CaptureWindowPlacement(AppContext* ctx, HWND hwnd) {
  if (!ctx || window::host::AttachOf(*ctx).hostMode || !window::host::SettingsOf(*ctx).values.RememberWindowPos)
    return false;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  bool live = false;
  if (window::host::AttachOf(*ctx).framed) {
    if (!window::host::AttachOf(*ctx).attachPlacementValid) return false;
    wp = window::host::AttachOf(*ctx).attachPlacement;
  } else if (window::host::WindowOf(*ctx).fullscreen) {
    if (window::host::WindowOf(*ctx).fullscreenPlacement.length != sizeof(WINDOWPLACEMENT)) return false;
    wp = window::host::WindowOf(*ctx).fullscreenPlacement;
  } else {
    if (!hwnd || !GetWindowPlacement(hwnd, &wp)) return false;
    live = true;
  }
  vrellcore::SettingsValues& v = window::host::SettingsOf(*ctx).values;
  constexpr UINT kRestoreToMaximized = 0x0002;  // WPF_RESTORETOMAXIMIZED
  // A window minimized from the maximized state still counts as maximized.
  v.WindowMaximized = wp.showCmd == SW_SHOWMAXIMIZED ||
                      (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & kRestoreToMaximized) != 0);
  RECT r = wp.rcNormalPosition;
  if (live) {
    // The layer reports the normal rectangle in screen coordinates; the settings keep
    // workspace coordinates.
    const POINT off = PrimaryWorkAreaOffset();
    r = RECT{r.left - off.x, r.top - off.y, r.right - off.x, r.bottom - off.y};
  }
  // For a normally shown window the rectangle it really has replaces the reported normal one; the
  // two can differ, for instance when it is snapped to a screen side.
  if (live && wp.showCmd == SW_SHOWNORMAL) {
    RECT windowRect{};
    if (GetWindowRect(hwnd, &windowRect) && windowRect.right > windowRect.left && windowRect.bottom > windowRect.top) {
      const POINT off = PrimaryWorkAreaOffset();
      r = RECT{windowRect.left - off.x, windowRect.top - off.y, windowRect.right - off.x, windowRect.bottom - off.y};
    }
  }
  // An empty rectangle leaves the stored position as it was, but the maximized flag above has been
  // updated, hence true.
  if (r.right <= r.left || r.bottom <= r.top) return true;
  // In webtoon mode the present rectangle goes to the webtoon fields in screen coordinates, and
  // savedRect takes its place as the normal window in workspace coordinates. With an offset of (0,
  // 40), a top of 100 is stored as WebtoonWindowY 140, and a saved top of 240 as WindowY 200.
  if (window::host::WebtoonViewOf(*ctx).active && v.WebtoonWindowMemory &&
      window::host::WebtoonViewOf(*ctx).savedRectValid) {
    const POINT off = PrimaryWorkAreaOffset();
    v.WebtoonWindowX = r.left + off.x;
    v.WebtoonWindowY = r.top + off.y;
    v.WebtoonWindowW = r.right - r.left;
    v.WebtoonWindowH = r.bottom - r.top;
    const RECT& s = window::host::WebtoonViewOf(*ctx).savedRect;
    r = RECT{s.left - off.x, s.top - off.y, s.right - off.x, s.bottom - off.y};
  }
  v.WindowX = r.left;
  v.WindowY = r.top;
  v.WindowW = r.right - r.left;
  v.WindowH = r.bottom - r.top;
  return true;
}

// The list row wins; the document path serves when no row is current or the row has no path.
std::wstring CurrentImagePath(AppContext& ctx) {
  if (window::host::CurrentIndex(ctx) >= 0) {
    std::wstring path =
        window::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(window::host::CurrentIndex(ctx)));
    if (!path.empty()) return path;
  }
  return window::host::DocPath(ctx);
}

void BuildToneMappedBitmap(AppContext& ctx) {
  GfxDevice& gfx = window::host::GfxOf(ctx);
  ShownPicture& shown = window::host::ShownOf(ctx);
  vrellcore::ImageData mapped;
  // A picture that yields no tone-mapped plane leaves the previous bitmap untouched; a missing
  // device context, by contrast, clears it.
  if (!shown.shownImage.ToneMapHdrPlane(mapped)) return;
  shown.shownToneMappedBitmap = gfx.context ? UploadBitmap(gfx.context.get(), mapped) : nullptr;
}

}  // namespace window
